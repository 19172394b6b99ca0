// Keeps every dialog of the program on the keypad dialog base: a class under src/ that derives
// from the toolkit's dialog directly, or a toolkit dialog made directly, would have none of the
// base's key handling, and the operator could be locked out of it. The base itself is the one
// place that derives from the toolkit's dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The files below src that hold the base.
const char* const kBaseFiles[] = {"gui/framework/keypad_dialog.h",
                                  "gui/framework/keypad_dialog.cpp"};

// Every line below `src` that derives from wxDialog or makes one, as "file:line: text".
std::vector<std::string> DialogsBesideTheBase(const fs::path& src) {
  // "public wxDialog", "wxDialog(" as a base's constructor or a creation, "new wxDialog".
  static const std::regex kToolkitDialog(R"((public|protected|private)\s+wxDialog\b|\bwxDialog\s*\()");
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string relative = fs::relative(entry.path(), src).generic_string();
    if (std::find(std::begin(kBaseFiles), std::end(kBaseFiles), relative) != std::end(kBaseFiles))
      continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string code = line.substr(0, line.find("//"));
      if (!std::regex_search(code, kToolkitDialog)) continue;
      std::ostringstream text;
      text << "src/" << relative << ":" << number << ": " << line;
      found.push_back(text.str());
    }
  }
  return found;
}

TEST(DialogBase, EveryDialogDerivesFromTheKeypadDialog) {
  const fs::path src = fs::path(QV_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src;
  const std::vector<std::string> found = DialogsBesideTheBase(src);
  std::string report;
  for (const std::string& line : found) report += line + "\n";
  EXPECT_TRUE(found.empty()) << report;
}

// The check itself, on a small tree.
TEST(DialogBase, ReportsDirectDialogsWithFileAndLine) {
  const fs::path root = fs::temp_directory_path() / ("qv_dialogs_" + std::to_string(::getpid()));
  fs::remove_all(root);
  auto write = [&](const std::string& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  };
  write("gui/framework/keypad_dialog.h", "class KeypadDialog : public wxDialog {};\n");
  write("gui/pages/a.h", "class A : public KeypadDialog {};\nclass B : public wxDialog {};\n");
  write("gui/pages/a.cpp", "B::B() : wxDialog(nullptr, -1, \"t\") {}\n// wxDialog(\n");
  write("gui/pages/c.cpp", "auto* p = new wxProgressDialog(\"t\", \"m\");\n");
  std::vector<std::string> found = DialogsBesideTheBase(root);
  std::sort(found.begin(), found.end());
  const std::vector<std::string> expected = {
      "src/gui/pages/a.cpp:1: B::B() : wxDialog(nullptr, -1, \"t\") {}",
      "src/gui/pages/a.h:2: class B : public wxDialog {};",
  };
  EXPECT_EQ(expected, found);
  fs::remove_all(root);
}

}  // namespace
