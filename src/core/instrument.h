// Instrument-wide helpers: the software version text and the CPU board's hardware revision.
#pragma once

#include <wx/string.h>

// shortForm 0: the version followed by the revision in parentheses, "1.15.4(2662)";
// shortForm 1: the version alone when it reads as three numbers, else the long form.
wxString GetVersionText(int shortForm);
// The same for given texts.
wxString FormatVersionText(const char* version, const char* revision, int shortForm);

// The CPU board's hardware revision, set once when the receiver reads the board identities;
// 0 until then.
void SetBoardValue(int value);
int GetBoardValue();
