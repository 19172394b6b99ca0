// Fuzzes the keypad state machine with scan bytes as the FPGA delivers them, each repeated for
// a few passes: every event it sends is a press, release or repeat of a key the keypad has,
// and a repeat only ever follows a press of the same key that was not released since.
// Built as a libFuzzer harness: link with qv_frontend and -fsanitize=fuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "frontend/ext_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the bounce filter (0 to 50 ms); then pairs of scan byte and passes.
  KeypadScanner scanner(data[0] % 51);
  std::map<int, bool> pressed;
  const auto send = [&](int code, int value) {
    if (code < 0 || code > 255 || value < 0 || value > 2) std::abort();
    if (value == InputEventSink::kRepeat && !pressed[code]) std::abort();
    if (value == InputEventSink::kPress) pressed[code] = true;
    if (value == InputEventSink::kRelease) pressed[code] = false;
  };
  for (size_t at = 1; at + 1 < size; at += 2) {
    const int passes = 1 + data[at + 1] % 40;
    for (int i = 0; i < passes; ++i) scanner.Pass(data[at], send);
  }
  scanner.ReleaseAll(send);
  return 0;
}
