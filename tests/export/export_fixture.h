// The project of the export tests: a projects root of its own with one project whose database
// is built by tests/data/export/project.sql with the plain library, the process in UTC and
// the instrument's serial number read from a fixture file. Output files are compared byte by
// byte with the golden files of tests/data/export.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "store/project.h"
#include "store/store_fixture.h"

inline std::string ExportData(const std::string& name) {
  return std::string(QV_TEST_DATA_DIR) + "/export/" + name;
}

// The lines of a file's text, each without its CR LF; a last piece without a line end is kept
// as a line of its own.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class ExportTest : public StoreTest {
 protected:
  // Tasks of the fixture.
  static constexpr int kResistanceTask = 1;  // "Linje Å-1"
  static constexpr int kIpTask = 2;
  static constexpr int kIpOneWindowTask = 3;
  static constexpr int kSpOnlyTask = 4;
  static constexpr int kCode14Task = 5;
  static constexpr int kEmptyTask = 6;
  static constexpr int kBoreholeTask = 7;       // "Borehole BH-1", every curve
  static constexpr int kSoundingTask = 8;       // "VES Å", Schlumberger, made at 13:30:00
  static constexpr int kEmptyBoreholeTask = 9;  // no ready values

  void SetUp() override {
    StoreTest::SetUp();
    const char* tz = getenv("TZ");
    hadTz_ = tz != nullptr;
    if (hadTz_) oldTz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    SetConfigText("/Instrument/SerialNumberFileName", ExportData("serial_number.txt"));
    SetConfigText("/Instrument/SystemDBPath", (dir_ / "system.db").string());

    projectDir_ = root_ / "Survey";
    std::filesystem::create_directories(projectDir_);
    BuildFromSql(projectDir_ / "project.db", TempDir::ReadFile(ExportData("project.sql")));
    dir_.WriteFile("outer/projects/Survey/project_name.txt", "Survey North");
    OpenProject();
  }
  void TearDown() override {
    project_.reset();
    if (hadTz_) {
      setenv("TZ", oldTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    StoreTest::TearDown();
  }

  void OpenProject() {
    project_ = std::make_unique<Project>();
    ASSERT_TRUE(project_->OpenDirectory(wxString::FromUTF8(projectDir_.string())));
  }

  // A path for an output file in the test directory.
  wxString OutputFile(const std::string& name) const {
    return wxString::FromUTF8((dir_ / name).string());
  }
  static std::string Read(const wxString& file) {
    return TempDir::ReadFile(std::filesystem::u8path(file.utf8_string()));
  }

  std::filesystem::path projectDir_;
  std::unique_ptr<Project> project_;
  bool hadTz_ = false;
  std::string oldTz_;
};
