// The parts of start-up and shut-down that the console and the GUI application share, around
// the steps of startup.h: the exit status of a run that step 1 ended and the simulated
// instrument's construction.
#pragma once

#include <wx/chartype.h>

class wxEvtHandler;
struct StartupOptions;

// Step 1 up to its own GUI work; false when the run ends here (help or a rejected command
// line; the exit status is then kept for main).
bool RunCommonStep1(int argc, wxChar** argv, StartupOptions& options);
// Step 2 up to the main window, with the simulated instrument the configuration may choose.
// Answers whether the start-up project was opened.
bool RunCommonStep2(const StartupOptions& options, wxEvtHandler* app);
// Shut-down and the removal of what the steps installed.
void RunCommonShutdown();

// The exit status of a run that step 1 ended (0 when help was asked for, 1 for a rejected
// command line); -1 while the run goes on. It outlives the application object.
int GetStep1ExitStatus();
