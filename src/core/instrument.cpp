// Instrument-wide helpers. The board value is written once by the receiver's construction and
// read from other threads, hence atomic.
#include "core/instrument.h"

#include <atomic>
#include <cstdio>

#include "core/version.h"

namespace {

std::atomic<int> boardValue{0};

}  // namespace

wxString FormatVersionText(const char* version, const char* revision, int shortForm) {
  if (shortForm != 0) {
    int major = 0;
    int minor = 0;
    int patch = 0;
    if (std::sscanf(version, "%d.%d.%d", &major, &minor, &patch) == 3) {
      return wxString(version);
    }
  }
  return wxString::Format("%s(%s)", version, revision);
}

wxString GetVersionText(int shortForm) {
  return FormatVersionText(GetVersion(), GetRevision(), shortForm);
}

void SetBoardValue(int value) { boardValue.store(value); }

int GetBoardValue() { return boardValue.load(); }
