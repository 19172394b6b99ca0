// The program's answer to a failed assertion, the toolkit's or its own: the assertion (file,
// line, function, condition and message) goes to standard error and, where a project's event log
// is open, into the log, and the program goes on. The toolkit's own answer is a desktop dialog
// whose Stop ends the program: an operator on the keypad can neither read it nor answer it
// safely. One place (file and line) writes at most one row per interval: an assertion in a
// paint, idle or timer handler, or on the path that shows the log's own rows, would otherwise
// fill the project database.
#pragma once

// How long after a place's row its repeats go to standard error only (one minute).
constexpr int kAssertionLogIntervalMs = 60 * 1000;

// Makes the program's handler the toolkit's assertion handler, for any thread, with no place
// logged yet.
void InstallAssertHandler(int logIntervalMs = kAssertionLogIntervalMs);
