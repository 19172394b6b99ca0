// A fresh directory below the system's temporary directory for one test, removed with
// everything in it when the object goes out of scope.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Path of a child of the directory (not created).
  std::filesystem::path operator/(const std::string& child) const { return path_ / child; }
  // Writes text to a child file, creating its parent folders.
  std::filesystem::path WriteFile(const std::string& child, const std::string& text) const;
  // Reads a whole file; empty when it cannot be opened.
  static std::string ReadFile(const std::filesystem::path& file);

 private:
  std::filesystem::path path_;
};
