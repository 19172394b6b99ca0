// The program's answer to a failed assertion, the toolkit's or its own: the assertion (file,
// line, function, condition and message) goes to standard error and, where a project's event log
// is open, into the log, and the program goes on. The toolkit's own answer is a desktop dialog
// whose Stop ends the program: an operator on the keypad can neither read it nor answer it
// safely.
#pragma once

// Makes the program's handler the toolkit's assertion handler, for any thread.
void InstallAssertHandler();
