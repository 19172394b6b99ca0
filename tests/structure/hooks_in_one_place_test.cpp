// Keeps every hook in one place: a function below the program that installs a hook, sink, peer,
// factory or provider (a free function named Set… or Install… whose parameter is of such a
// type) is called only from src/app/hooks.cpp, so that no layer wires another and nothing
// registers itself from a static initialiser; and hooks.cpp calls every one of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kHooksFile = "app/hooks.cpp";

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The sources below root as paths relative to it.
std::vector<fs::path> Sources(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
      files.push_back(fs::relative(entry.path(), root));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The hook installers declared in the headers below root (the simulator stands beside the
// program and installs nothing).
std::set<std::string> HookInstallers(const fs::path& root) {
  static const std::regex kDeclaration(
      R"(^(?:void|bool) ((?:Set|Install)\w*)\(([^)]*(?:Hook|Hooks|Sink|Source|Factory|Reader|Receiver|Opener|Peers|Switch|Provider|Control|Session)\b[^)]*)\);)");
  std::set<std::string> names;
  for (const fs::path& file : Sources(root)) {
    if (file.extension() != ".h" || file.begin()->string() == "sim") continue;
    for (const std::string& line : Lines(root / file)) {
      if (line.rfind("void ", 0) != 0 && line.rfind("bool ", 0) != 0) continue;
      std::smatch match;
      if (std::regex_search(line, match, kDeclaration)) names.insert(match[1]);
    }
  }
  return names;
}

// Calls of the installers outside hooks.cpp as "file:line: name", and the installers that
// hooks.cpp never calls as "not installed: name".
std::vector<std::string> Misplaced(const fs::path& root, const std::set<std::string>& names) {
  struct Patterns {
    std::regex call;
    std::regex declared;  // its declaration and its definition name it too
  };
  std::map<std::string, Patterns> patterns;
  for (const std::string& name : names)
    patterns[name] = {std::regex("\\b" + name + "\\s*\\("),
                      std::regex("^(?:void|bool) " + name + "\\(")};
  std::vector<std::string> found;
  std::set<std::string> installed;
  for (const fs::path& file : Sources(root)) {
    const std::vector<std::string> lines = Lines(root / file);
    for (size_t i = 0; i < lines.size(); ++i) {
      for (const auto& [name, pattern] : patterns) {
        if (lines[i].find(name) == std::string::npos) continue;
        if (!std::regex_search(lines[i], pattern.call)) continue;
        if (std::regex_search(lines[i], pattern.declared)) continue;
        if (file.generic_string() == kHooksFile) {
          installed.insert(name);
          continue;
        }
        std::ostringstream text;
        text << "src/" << file.generic_string() << ":" << i + 1 << ": " << name;
        found.push_back(text.str());
      }
    }
  }
  for (const std::string& name : names)
    if (installed.count(name) == 0) found.push_back("not installed: " + name);
  return found;
}

TEST(HooksInOnePlace, EveryHookIsInstalledByTheProgramInOneFile) {
  const fs::path src = fs::path(QV_SOURCE_DIR) / "src";
  const std::set<std::string> names = HookInstallers(src);
  // The check must see the hooks at all: a few that the layers are known to declare.
  for (const char* known : {"InstallDeviceProvider", "SetExceptionLogHook", "SetTaskDataSink",
                            "SetFlukeResultReceiver", "InstallInstrumentSession"})
    EXPECT_EQ(1u, names.count(known)) << known;
  std::string report;
  for (const std::string& v : Misplaced(src, names)) report += v + "\n";
  EXPECT_EQ("", report);
}

// The check itself: a small tree with a hook installed in the right place, one installed from
// a lower layer's static initialiser and one installed nowhere.
TEST(HooksInOnePlace, ReportsInstallationsOutsideTheHooksFileAndMissingOnes) {
  const fs::path root = fs::temp_directory_path() / ("qv_hooks_" + std::to_string(::getpid()));
  fs::remove_all(root);
  auto write = [&](const std::string& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  };
  write("core/a.h",
        "using AHook = void (*)();\nvoid SetAHook(AHook hook);\nvoid SetLevel(int level);\n");
  write("core/a.cpp", "void SetAHook(AHook hook) { g = hook; }\n");
  write("store/b.h", "void SetBSink(const BSink& sink);\nvoid InstallCProvider(CProvider* p);\n");
  write("store/b.cpp", "const bool done = (SetAHook(&Log), true);\n");
  write("sim/s.h", "void SetSimSource(SimSource source);\n");
  write("app/hooks.cpp", "void InstallA() { SetAHook(&Log); }\nvoid InstallB() { SetBSink(x); }\n");
  const std::set<std::string> names = HookInstallers(root);
  EXPECT_EQ((std::set<std::string>{"InstallCProvider", "SetAHook", "SetBSink"}), names);
  const std::vector<std::string> expected = {"src/store/b.cpp:1: SetAHook",
                                             "not installed: InstallCProvider"};
  EXPECT_EQ(expected, Misplaced(root, names));
  fs::remove_all(root);
}

}  // namespace
