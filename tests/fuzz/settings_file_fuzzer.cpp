// Fuzzes the reader of acquisition settings files in one of its three formats (XML, JSON
// as format 2, INFO as format 3), chosen at build time by QV_SETTINGS_FORMAT, then writes
// the record back in the same format as the console's `w` would.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "layout/acquisition_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitToolkit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("settings", data, size);
  AcqSettings settings;
  settings.ReadXml(path, QV_SETTINGS_FORMAT);
  settings.WriteXml((fuzz::ScratchDir() / "settings.out").string(), QV_SETTINGS_FORMAT);
  return 0;
}
