// libFuzzer harness of the multimeter's reply reading: arbitrary bytes as they could arrive
// from the meter, cut into a reply line the way the thread cuts them (within its 255-byte
// buffer), then read as a fetch reply of up to 16 values. Any crash or sanitizer report is a
// fault; the sum and count may take any value.
// Built as a libFuzzer harness: link with qv_txswitch and -fsanitize=fuzzer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "txswitch/fluke_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kReplyBytes = 255;
  constexpr size_t kMostSamples = 16;
  const std::string received(reinterpret_cast<const char*>(data),
                             size < kReplyBytes ? size : kReplyBytes);
  std::string line;
  if (!CutFlukeReplyLine(received, &line) || IsFlukePrompt(line)) return 0;
  double sum = 0;
  int count = 0;
  for (size_t n = 1; n <= kMostSamples; n *= 2) AddFlukeFetchValues(line, n, &sum, &count);
  return 0;
}
