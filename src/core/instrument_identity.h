// What identifies this instrument and its software: the protocol directory, the serial
// number, the software version text and the CPU board's hardware revision. Configuration
// values are read under the configuration mutex, and a missing value is written back as its
// default.
#pragma once

#include <wx/string.h>

// The directory of the spread and protocol files: "/Instrument/xml_directory", by default
// the user's documents directory followed by "/protocols".
wxString GetXmlDirectory();

// The serial number: the text of the file named by "/Instrument/SerialNumberFileName"
// (default "/etc/hostname") without trailing white space; empty when the file is missing or
// empty. A non-empty number is read once and then served from a cache.
wxString GetSerialNumber();
// A new run in the same process (the next test): the number is read again at its next use.
void ForgetSerialNumber();

// shortForm 0: the version followed by the revision in parentheses, "1.15.4(2662)";
// shortForm 1: the version alone when it reads as three numbers, else the long form.
wxString GetVersionText(int shortForm);
// The same for given texts.
wxString FormatVersionText(const char* version, const char* revision, int shortForm);

// The CPU board's hardware revision, set once when the receiver reads the board identities;
// 0 until then.
void SetBoardValue(int value);
int GetBoardValue();
