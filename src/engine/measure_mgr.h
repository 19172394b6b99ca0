// The measurement manager: the thread that owns the measuring hardware and runs the
// measurement requests of the pages and the console, and the small state that the sequencer
// and the GUI exchange while measuring (the current phase with at most one report
// outstanding, the progress counters, the stack number).
#pragma once

// ---- Progress and phase reports (measuring thread; read by the GUI) ----
// Stores the phase kind and posts message 23 only when the GUI has read the previous one;
// the old read flag.
bool ReportPhase(int kind);
// The phase kind last reported; marks it read.
int GetCurrentPhase();
int SetDatapointTotal(int n);
// Data points left: posts message 20 with the count and the total.
int ReportProgress(int n);
// n fewer data points left; posts message 20 as ReportProgress.
int ReportProgressDelta(int n);
void SetStackNumber(int n);
int GetStackNumber();
