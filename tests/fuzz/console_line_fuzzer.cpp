// Fuzzes the console's line reading: bytes arrive in pieces of every size at the line
// buffer, and each completed line is split into words and lists as the commands do.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/console_input.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitToolkit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets the size of the pieces the input is read in.
  const size_t piece = 1 + data[0] % 200;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t count = size - 1;
  ConsoleLineBuffer buffer;
  std::vector<ConsoleLineBuffer::Line> lines;
  for (size_t at = 0; at < count; at += piece) {
    buffer.Append(text + at, std::min(piece, count - at), lines);
  }
  buffer.Finish(lines);
  for (const ConsoleLineBuffer::Line& line : lines) {
    if (line.overlong) continue;
    const wxString args = wxString::FromUTF8(line.text.c_str());
    SplitConsoleWords(args);
    SplitConsoleList(args);
  }
  return 0;
}
