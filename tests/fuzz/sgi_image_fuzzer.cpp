// Fuzzes the SGI image reader with whole files: headers, row tables and run-length rows of
// any shape must be read or refused without reading or writing past the file, the tables or
// the image. Built as a libFuzzer harness: link with qv_gui and -fsanitize=fuzzer.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "gui/results/gl/rgb_image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("image.rgb", data, size);
  // Both channel layouts: as stored, and with an alpha channel added.
  for (const bool addAlpha : {false, true}) {
    CRgbImage image(path);
    image.SetAddAlpha(addAlpha);
    if (image.Load() && image.GetData() != nullptr) {
      // Touch every byte, so that a short buffer shows.
      unsigned sum = 0;
      for (size_t i = 0; i < image.GetDataSize(); ++i) sum += image.GetData()[i];
      (void)sum;
    }
  }
  return 0;
}
