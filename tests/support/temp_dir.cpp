// Temporary test directories (see temp_dir.h).
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
  // mkdtemp fills in the XXXXXX inside the buffer and creates the directory, so the buffer then
  // holds its path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::WriteFile(const std::string& child, const std::string& text) const {
  std::filesystem::path file = path_ / child;
  std::filesystem::create_directories(file.parent_path());
  // If the file cannot be opened, nothing is written and no error is raised; the path is returned
  // all the same.
  std::ofstream out(file, std::ios::binary);
  out << text;
  return file;
}

std::string TempDir::ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
