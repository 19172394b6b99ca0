// The vocabulary that the sequencer, the analyzer, the receiver and the pages share: the 21
// phase kinds with their names, short names and report flags, the analyzer-state names and
// the polarity names. The lookups never fail: out-of-range values give fixed default texts.
#pragma once

#include <wx/string.h>

// Phase kinds.
constexpr int kPhaseKindUnknown = 0;
constexpr int kPhaseKindInit = 1;
constexpr int kPhaseKindDone = 2;
constexpr int kPhaseKindStartRx = 3;
constexpr int kPhaseKindStopRx = 4;
constexpr int kPhaseKindSP = 5;
constexpr int kPhaseKindSPIP = 6;
constexpr int kPhaseKindRES = 7;
constexpr int kPhaseKindIP = 8;
constexpr int kPhaseKindIPOff = 9;
constexpr int kPhaseKindTxSetup = 10;
constexpr int kPhaseKindTxOn = 11;
constexpr int kPhaseKindTxOff = 12;
constexpr int kPhaseKindPolaritySwitch = 13;
constexpr int kPhaseKindTxStandby = 14;
constexpr int kPhaseKindAcqDelay = 15;
constexpr int kPhaseKindCheckSNR = 16;
constexpr int kPhaseKindAgcInit = 17;
constexpr int kPhaseKindAutoRange = 18;
constexpr int kPhaseKindAgcInit2 = 19;
constexpr int kPhaseKindAdSetup = 20;
constexpr int kPhaseKindCount = 21;

// "Unknown" from kind 21 on.
wxString PhaseKindName(unsigned kind);
// "phase" from kind 21 on.
wxString PhaseKindShortName(unsigned kind);
// Whether the sequencer reports a phase of this kind to the GUI after its step 0; 0 from
// kind 21 on.
int PhaseKindFlag(unsigned kind);

// Analyzer states with a name (0 to 9); the analyzer also uses 10 (storing results) and 11
// (measure finished), which have none.
constexpr int kAnalyzerStateNameCount = 10;
// "Unknown analyzer state" for a state without a name.
wxString AnalyzerStateName(unsigned state);

// Polarity: 0 no current, above 0 positive, -1 negative, any other negative value an error.
// "-0-", "Pos", "Neg" or "Pol error".
wxString PolarityName(int polarity);
