// The phase-kind, analyzer-state and polarity tables. The texts are shown and written as
// they stand (including "Auto range" with its blank), so they are fixed here in one place.
#include "frontend/phase_kinds.h"

namespace {

// One kind's long name, short name and report flag.
struct PhaseKindRow {
  const char* name;
  const char* shortName;
  int reportFlag;
};

// Rows are indexed by kind number and must follow the kind constants. The size is fixed at
// kPhaseKindCount, so a missing row still compiles and leaves null texts for the last kinds.
const PhaseKindRow kPhaseKinds[kPhaseKindCount] = {
    {"---", "unknown", 0},
    {"Init", "init", 0},
    {"Done", "stop", 1},
    {"StartRx", "rxstart", 1},
    {"StopRx", "rxstop", 1},
    {"SP", "sp", 1},
    {"SPIP", "spip", 1},
    {"RES", "res", 1},
    {"IP", "ip", 1},
    {"IPOff", "ipminoff", 1},
    {"TXSetup", "txSetup", 1},
    {"TXOn", "txon", 1},
    {"TXOff", "txoff", 1},
    {"POLARITYSWITCH", "polswitch", 0},
    {"TXStandby", "txstandby", 0},
    {"ACQDELAY", "acqdelay", 0},
    {"CheckSNR", "snr", 0},
    {"AGCInit", "agcinit1", 0},
    {"Auto range", "agc", 1},
    {"AGCInit2", "agcinit2", 0},
    {"ADSetup", "adcstop", 0},
};

// Indexed by analyzer state 0 to 9.
const char* const kAnalyzerStateNames[kAnalyzerStateNameCount] = {
    "Analyze not started",
    "Analyze begins",
    "Analyze initialized",
    "APhaseReady",
    "APhaseDone",
    "APhaseRequestFail",
    "APhaseRequestRestart",
    "APhaseReportNegativeData",
    "APhaseReportErrorLimitOk",
    "AEnd",
};

}  // namespace

// The unsigned parameter turns a negative kind into a large value, so it also gets the default
// text.
wxString PhaseKindName(unsigned kind) {
  return kind < kPhaseKindCount ? kPhaseKinds[kind].name : "Unknown";
}

wxString PhaseKindShortName(unsigned kind) {
  return kind < kPhaseKindCount ? kPhaseKinds[kind].shortName : "phase";
}

// The flag comes from the kind's row: the unknown kind, Init, kinds 13 to 17, 19 and 20 carry 0.
int PhaseKindFlag(unsigned kind) {
  return kind < kPhaseKindCount ? kPhaseKinds[kind].reportFlag : 0;
}

wxString AnalyzerStateName(unsigned state) {
  return state < kAnalyzerStateNameCount ? kAnalyzerStateNames[state] : "Unknown analyzer state";
}

wxString PolarityName(int polarity) {
  if (polarity == 0) return "-0-";
  if (polarity > 0) return "Pos";
  if (polarity == -1) return "Neg";
  return "Pol error";
}
