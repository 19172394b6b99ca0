// What every fuzz harness shares: the toolkit's base library initialised once, and a
// scratch directory of the process (removed at exit) where inputs become real files, since
// the readers under test open files by name.
#pragma once

#include <wx/init.h>
#include <wx/string.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/utils.h"

namespace fuzz {

inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("qv_fuzz_" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(p);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return p;
  }();
  return dir;
}

// Initialises the toolkit once; call from LLVMFuzzerInitialize.
inline void InitToolkit() {
  UseUtf8FileNames();  // as the program does first
  static wxInitializer* init = new wxInitializer();  // lives as long as the process
  if (!init->IsOk()) std::abort();
  ScratchDir();
}

// Writes the input to a file of the scratch directory and gives its path.
inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::filesystem::path file = ScratchDir() / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return file.string();
}

}  // namespace fuzz
