// Keeps the pages on their session: no file under src/gui takes the Instrument or the PO lock,
// marks the instrument as the operator's or calls a global of the engine or the store; each
// reaches the instrument only through the session's verbs, which lock inside and hand out
// copies. A gui file includes a header of engine/ or store/ only from the list below, each for
// the value types or models the session hands out. Every gui file keeps this now; the list of
// files that do not is empty and may not grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// What only the session may do: the locks, the operator's mark and the engine's and the
// store's globals.
const char* const kSessionOnly[] = {
    "InstrumentLocker",
    "POLocker",
    "LockedInstrument",
    "OperatorDialogMark",
    "GetInstrument()",
    "GetPhaseObjects()",
    "GetDataMgr()",
    "BuildMeasureRequest",
    "PostMeasureRequest",
    "PostMeasureStartLocked",
    "PostMeasureRestart",
    "PostToMeasureMgr",
    "GetSequencer()",
    "GetTemplatesProject",
    "CopyTaskToProject",
    "CreateProject(",
    "GetGpsInfo",
    "CreateDatasetFromMeasures",
    "LogEvent",
    "LogText(",
    "IsExternalSwitchReady",
};

// The engine/ and store/ headers a gui file may include, each with its reason.
const std::map<std::string, std::string>& AllowedHeaders() {
  static const std::map<std::string, std::string> allowed = {
      {"engine/readiness.h",
       "the readiness codes the session's readiness verbs answer and the texts of the "
       "refusals, plain constants"},
      {"store/chart_dataset.h",
       "the chart datasets' base, which the store's datasets derive from and the chart layer "
       "and the chart pages draw"},
      {"store/gps_info.h", "the GPS fix record the GPS page shows, a plain value"},
      {"store/task.h",
       "the task record (Task, TaskArray) the session hands out as copies to the task and "
       "template lists and that the create-task dialog fills"},
      {"store/result.h",
       "the records of a measure's results the result grid reads into its own copy"},
  };
  return allowed;
}

// Files that still reach past the session: none. A file may be listed here only while it is
// being moved onto the session, and must come off once it keeps to it; the test says so when
// a listed file no longer needs its place.
const std::set<std::string>& NotYetOnTheSession() {
  static const std::set<std::string> files;
  return files;
}

// What a file does that only the session may: "line: text" for each token and each header
// outside the list. Line comments are not read.
std::vector<std::string> PastTheSession(const fs::path& file) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"((engine|store)/[^"]*)")re");
  std::vector<std::string> found;
  std::ifstream in(file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string code = line.substr(0, line.find("//"));
    std::smatch match;
    if (std::regex_search(code, match, kInclude)) {
      if (AllowedHeaders().count(match[1]) == 0)
        found.push_back(std::to_string(number) + ": includes " + match[1].str());
      continue;
    }
    for (const char* token : kSessionOnly) {
      if (code.find(token) != std::string::npos)
        found.push_back(std::to_string(number) + ": " + token);
    }
  }
  return found;
}

// Every file below src/gui with what it does past the session, by its path from src/.
std::map<std::string, std::vector<std::string>> GuiFilesPastTheSession(const fs::path& src) {
  std::map<std::string, std::vector<std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(src / "gui")) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::vector<std::string> found = PastTheSession(entry.path());
    if (!found.empty()) files[fs::relative(entry.path(), src).generic_string()] = std::move(found);
  }
  return files;
}

TEST(GuiSession, PagesReachTheInstrumentOnlyThroughTheSession) {
  const fs::path src = fs::path(QV_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src / "gui")) << src;
  const auto files = GuiFilesPastTheSession(src);
  for (const auto& [file, found] : files) {
    if (NotYetOnTheSession().count(file) != 0) continue;
    std::string report;
    for (const std::string& f : found) report += "  src/" + file + ":" + f + "\n";
    ADD_FAILURE() << "src/" << file << " reaches past the session:\n" << report;
  }
  for (const std::string& file : NotYetOnTheSession()) {
    EXPECT_EQ(1u, files.count(file))
        << "src/" << file << " keeps to the session now: take it off the list";
  }
  if (NotYetOnTheSession().empty()) {
    SUCCEED() << "every gui file reaches the instrument only through the session";
  }
}

TEST(GuiSession, TheAllowedHeadersExist) {
  const fs::path src = fs::path(QV_SOURCE_DIR) / "src";
  for (const auto& [header, reason] : AllowedHeaders()) {
    EXPECT_TRUE(fs::is_regular_file(src / header)) << header;
    EXPECT_FALSE(reason.empty()) << header << " needs its reason";
  }
}

// The verbs of the session's interface that have a body of their own: a verb added there and
// forgotten in a session would otherwise compile and silently do the base's nothing. Each
// declaration is read from "virtual" to its first ";" or "{"; line comments are not read.
std::vector<std::string> VerbsWithBodies(const fs::path& header) {
  std::ifstream in(header);
  std::string line;
  std::string declaration;
  bool inInterface = false;
  std::vector<std::string> found;
  while (std::getline(in, line)) {
    if (!inInterface) {
      inInterface = line.rfind("class InstrumentSession {", 0) == 0;
      continue;
    }
    if (line.rfind("};", 0) == 0) break;
    std::string code = line.substr(0, line.find("//"));
    if (declaration.empty()) {
      const size_t at = code.find("virtual ");
      if (at == std::string::npos || code.find("virtual ~") != std::string::npos) continue;
      code = code.substr(at);
    }
    declaration += code;
    const size_t end = declaration.find_first_of(";{");
    if (end == std::string::npos) continue;
    if (declaration[end] == '{' || declaration.find("= 0") == std::string::npos)
      found.push_back(std::regex_replace(declaration.substr(0, end), std::regex(R"(\s+)"), " "));
    declaration.clear();
  }
  return found;
}

TEST(GuiSession, EveryVerbOfTheSessionIsPure) {
  const fs::path header = fs::path(QV_SOURCE_DIR) / "src/gui/framework/instrument_session.h";
  ASSERT_TRUE(fs::is_regular_file(header)) << header;
  for (const std::string& verb : VerbsWithBodies(header)) {
    ADD_FAILURE() << "the session's verb has a body; make it pure (the idle session answers "
                     "for none installed): "
                  << verb;
  }
}

// The check itself: a small file of each kind.
TEST(GuiSession, FindsLocksGlobalsAndHeadersButNotComments) {
  const TempDir dir;
  const fs::path file = dir / "page.cpp";
  std::ofstream(file) << "#include \"store/project.h\"\n"
                         "#include \"gui/framework/page.h\"\n"
                         "// InstrumentLocker in a comment\n"
                         "  InstrumentLocker lock(__FILE__, __LINE__);\n"
                         "  Task* task = GetInstrument()->GetTask();  // GetDataMgr()\n";
  const std::vector<std::string> expected = {
      "1: includes store/project.h",
      "4: InstrumentLocker",
      "5: GetInstrument()",
  };
  EXPECT_EQ(expected, PastTheSession(file));
}

TEST(GuiSession, FindsVerbsWithBodiesButNotPureOnesOrTheDestructor) {
  const TempDir dir;
  const fs::path file = dir / "instrument_session.h";
  std::ofstream(file) << "class InstrumentSession {\n"
                         " public:\n"
                         "  virtual ~InstrumentSession() = default;\n"
                         "  virtual bool IsMeasuring() = 0;  // virtual void Old() {}\n"
                         "  virtual int Step(int direction,\n"
                         "                   int by) { return 0; }\n"
                         "  virtual void Stop();\n"
                         "};\n"
                         "class Idle : public InstrumentSession {\n"
                         "  virtual void Later() {}\n"
                         "};\n";
  EXPECT_EQ(
      (std::vector<std::string>{"virtual int Step(int direction, int by) ", "virtual void Stop()"}),
      VerbsWithBodies(file));
}

}  // namespace
