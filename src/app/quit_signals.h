// The terminating signals (SIGTERM: kill, a service manager's stop, the system's shut-down;
// SIGINT: Ctrl+C in the terminal; SIGHUP: the terminal closed) ask the program to quit as the
// console's Q does. The signal handler does only what is safe inside one: it notes the quit
// (what waits on the operator ends from then on as its cancel ends it), says on standard error
// that the signal was heard, and writes the signal's number into a pipe that the main loop
// watches; the main loop then logs the quit and ends the program. A second signal while that
// quit goes on ends the process at once, with the status 128 + the signal. The program's
// workers block these signals, so they come to the main thread or to one of the toolkit's
// own threads; the handler is safe on any of them.
#pragma once

#include <functional>

// Installs the handlers; first thing in main, before any thread starts. A signal is taken from
// here on, also while the toolkit opens its display: the first waits in the pipe for the main
// loop's watch, a second ends the process.
void InstallQuitSignalHandlers();

// From now on the running loop calls `quit` with the signal's number for a signal that came
// (also one that came before); the application object must exist.
void WatchQuitSignals(std::function<void(int signal)> quit);
// Hands a signal that came but that no loop has read yet to `quit` now: a start-up step that
// ran without a loop asks before it goes on.
void TakePendingQuitSignals();
// Stops watching (the main loop has ended); a signal still ends the process only as a second.
void StopWatchingQuitSignals();
// A new run in the same process (the next test): no signal came, none waits in the pipe, no
// loop watches it.
void ForgetQuitSignals();

// The signal's name ("SIGTERM"), for the console and the event log.
const char* QuitSignalName(int signal);

// What every application does with a terminating signal before it asks its main loop to end:
// notes the quit and logs "Quit" with the signal's name (the handler has said so already).
void NoteQuitSignal(int signal);
