// Keeps the ladder of layers: every #include "…" under src/ may name only its own layer or a
// layer below it. frontend and txswitch stand side by side and meet only in engine; the
// simulator uses core and platform alone, and only the program (app) uses the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The layers each layer may include, itself included.
const std::map<std::string, std::set<std::string>>& AllowedIncludes() {
  static const std::map<std::string, std::set<std::string>> allowed = [] {
    std::map<std::string, std::set<std::string>> m;
    m["platform"] = {"platform"};
    m["core"] = {"core", "platform"};
    m["layout"] = {"layout", "core", "platform"};
    m["store"] = {"store", "layout", "core", "platform"};
    m["frontend"] = {"frontend", "store", "layout", "core", "platform"};
    m["txswitch"] = {"txswitch", "store", "layout", "core", "platform"};
    m["engine"] = {"engine", "frontend", "txswitch", "store", "layout", "core", "platform"};
    m["export"] = m["engine"];
    m["export"].insert("export");
    m["gui"] = m["export"];
    m["gui"].insert("gui");
    m["sim"] = {"sim", "core", "platform"};
    m["app"] = m["gui"];
    m["app"].insert({"app", "sim"});
    return m;
  }();
  return allowed;
}

// Every offending include of the tree below src as "file:line: include".
std::vector<std::string> LadderViolations(const fs::path& src) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"/]+)/[^"]*")");
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const fs::path relative = fs::relative(entry.path(), src);
    const std::string layer = relative.begin()->string();
    const auto allowed = AllowedIncludes().find(layer);
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch match;
      if (!std::regex_search(line, match, kInclude)) continue;
      const std::string target = match[1];
      if (AllowedIncludes().count(target) == 0) continue;  // not a layer of ours
      if (allowed == AllowedIncludes().end() || allowed->second.count(target) == 0) {
        std::ostringstream text;
        text << "src/" << relative.generic_string() << ":" << number << ": " << layer
             << " includes " << match[0].str().substr(match[0].str().find('"'));
        found.push_back(text.str());
      }
    }
  }
  return found;
}

TEST(IncludeLadder, NoIncludePointsUpOrAcross) {
  const fs::path src = fs::path(QV_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src;
  std::set<std::string> layers;
  for (const auto& entry : fs::directory_iterator(src))
    if (entry.is_directory()) layers.insert(entry.path().filename().string());
  for (const std::string& layer : layers)
    EXPECT_EQ(1u, AllowedIncludes().count(layer)) << "src/" << layer << " is no known layer";
  const std::vector<std::string> violations = LadderViolations(src);
  std::string report;
  for (const std::string& v : violations) report += v + "\n";
  EXPECT_TRUE(violations.empty()) << report;
}

// The check itself: a small tree with one include of each kind.
TEST(IncludeLadder, ReportsUpwardAndCrossIncludesWithFileAndLine) {
  const fs::path root = fs::temp_directory_path() / ("qv_ladder_" + std::to_string(::getpid()));
  fs::remove_all(root);
  auto write = [&](const std::string& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  };
  write("store/a.cpp", "#include \"layout/x.h\"\n#include \"engine/y.h\"\n");
  write("frontend/b.h", "// x\n#include \"txswitch/z.h\"\n#include <vector>\n");
  write("sim/c.cpp", "#include \"platform/p.h\"\n#include \"store/q.h\"\n");
  write("app/d.cpp", "#include \"sim/s.h\"\n#include \"gui/g.h\"\n");
  write("core/e.cpp", "#include \"wx/string.h\"\n#include \"core/f.h\"\n");
  std::vector<std::string> violations = LadderViolations(root);
  std::sort(violations.begin(), violations.end());
  const std::vector<std::string> expected = {
      "src/frontend/b.h:2: frontend includes \"txswitch/z.h\"",
      "src/sim/c.cpp:2: sim includes \"store/q.h\"",
      "src/store/a.cpp:2: store includes \"engine/y.h\"",
  };
  EXPECT_EQ(expected, violations);
  fs::remove_all(root);
}

}  // namespace
