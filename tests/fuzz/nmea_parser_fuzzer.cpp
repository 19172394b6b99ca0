// libFuzzer harness of the NMEA reader: arbitrary bytes, split into lines as the GPS thread
// splits its input, go through one parser into one record. Any crash, sanitizer report or
// read past a line is a fault; the record may take any value the sentences allow.
// Built as a libFuzzer harness: link with qv_txswitch and -fsanitize=fuzzer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "txswitch/nmea_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  NmeaParser parser;
  NmeaInfo info = ZeroNmeaInfo();
  size_t start = 0;
  while (start <= input.size()) {
    const size_t end = input.find('\n', start);
    const size_t length = end == std::string_view::npos ? input.size() - start : end + 1 - start;
    parser.Parse(input.substr(start, length), &info);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return 0;
}
