// Fuzzes the phase-request file reader: any bytes give requests whose range lists belong to a
// request, and what is read writes out again. Built as a libFuzzer harness: link with
// qv_frontend and -fsanitize=fuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frontend/phase_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::tmpfile();
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::rewind(file);
  PhaseRequestList requests;
  ReadPhaseRequests(requests, file);
  std::fclose(file);
  FILE* sink = std::fopen("/dev/null", "w");
  if (sink != nullptr) {
    WritePhaseRequests(sink, requests);
    std::fclose(sink);
  }
  return 0;
}
