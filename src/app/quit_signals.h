// The terminating signals (SIGTERM: kill, a service manager's stop, the system's shut-down;
// SIGINT: Ctrl+C in the terminal; SIGHUP: the terminal closed) ask the program to quit as the
// console's Q does. The signal handler only notes the signal and writes its number into a pipe
// that the main loop watches (nothing else is safe inside a handler); the main loop then asks
// for the quit. A second signal while that quit goes on ends the process at once, with the
// status 128 + the signal.
#pragma once

#include <functional>

// Installs the handlers; first thing in main, so that no signal finds the default action.
void InstallQuitSignalHandlers();

// From now on the main loop calls `quit` with the signal's number for a signal that came (also
// one that came before); the application object must exist.
void WatchQuitSignals(std::function<void(int signal)> quit);
// Stops watching (the main loop has ended); a signal still ends the process only as a second.
void StopWatchingQuitSignals();

// The signal's name ("SIGTERM"), for the console and the event log.
const char* QuitSignalName(int signal);

// What every application does with a terminating signal before it asks its main loop to end:
// says so on the console, notes the quit and logs "Quit" with the signal's name.
void NoteQuitSignal(int signal);
