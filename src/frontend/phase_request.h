// One phase as the sequencer queues it for the analyzer, and the text file that keeps the
// requests of a measure beside its raw samples. The file is always written and read with a
// point as the decimal separator; the reader skips whatever does not parse and never fails.
#pragma once

#include <cstdio>
#include <list>

#include "frontend/adc1256.h"

struct PhaseRequest {
  explicit PhaseRequest(int kind = 0) : kind(kind) {}

  int id = -1;  // the sequencer's phase number; its low 8 bits are the stream's mark id
  int kind = 0;
  int polarity = 0;
  double durationSec = 0;
  int samples = 0;
  int stackNumber = 0;
  int stackKind = 0;  // 5 or 7 on the first request after that stack was reset, else 0
  bool evaluate = false;
  std::list<PhaseRange> ranges;  // the active receiver channels' ranges, from the A/D set-up on
};

using PhaseRequestList = std::list<PhaseRequest>;

// One request line, then one line per range. The stack number and evaluate flag are not kept.
void WritePhaseRequest(FILE* file, const PhaseRequest& request);
void WritePhaseRequests(FILE* file, const PhaseRequestList& requests);
// Appends the requests of an open file to out; range lines join the last request read.
void ReadPhaseRequests(PhaseRequestList& out, FILE* file);
// The same for text already in memory (the reader of the file uses it line by line).
void ReadPhaseRequestLine(PhaseRequestList& out, const char* line);
