// A projects root of its own for each store test: a fresh configuration file whose
// "/Projects/DirectoryPath" names an empty folder, and a project list, active project and
// event log that start empty and are emptied again afterwards.
#pragma once

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/wxsqlite3.h>
// After the wrapper: the plain header defines macros that clash with the wrapper's enums.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/config.h"
#include "store/log.h"
#include "store/project.h"
#include "support/temp_dir.h"

// A fixture file of tests/data/store as text.
inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/store/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds a database file from an SQL script with the plain library, so that the fixtures do
// not depend on the code under test.
inline void BuildFromSql(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(raw);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStore();
    OpenConfig(wxString((dir_ / "quorvane.conf").string()));
    // The root lies two levels down, so that "../../x" from inside it would land in the
    // test directory where the tests look for strays.
    root_ = dir_ / "outer" / "projects";
    SetConfigText("/Projects/DirectoryPath", root_.string());
    SetConfigText("/Export/DirectoryPath", (dir_ / "export").string());
  }
  void TearDown() override {
    ResetStore();
    CloseConfig();
  }

  static void SetConfigText(const char* key, const std::string& value) {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get(false)->Write(key, wxString::FromUTF8(value));
  }

  static void ResetStore() {
    SetLogProject(nullptr);
    ClearProjects();
    SetActiveTaskIdCache(-1);
    SetOpenActiveProjectHook(nullptr);
  }

  static std::string Path(const Project& project) { return project.GetDirectory().utf8_string(); }

  TempDir dir_;
  std::filesystem::path root_;
  wxLogNull quiet_;  // no progress lines from every project creation
};
