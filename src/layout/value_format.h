// The text every measured value takes on screen and in listings. The formatters keep no
// state and never fail.
#pragma once

#include <wx/string.h>

// SI prefix for |value| up to "T"; scaled receives the value in that prefix.
wxString ChooseSIPrefix(double value, double& scaled);
// SI prefix up to "E"; the small prefixes are chosen only when |reference| fits them too.
wxString ChooseSIPrefixWide(double value, double& scaled, double reference);
// Decimals that show a scaled value with the given count of significant digits.
int DecimalsFor(double scaled, int digits);

// Number text of a value; unit receives the prefix and the unit symbol.
wxString FormatApparentResistivity(double value, wxString& unit);
wxString FormatTime(double value, wxString& unit);
wxString FormatDistance(double value, wxString& unit, int digits);
wxString FormatPower(double value, wxString& unit, int digits);
wxString FormatResistance(double value, wxString& unit, int digits);
wxString FormatVoltage(double value, wxString& unit, int digits);
wxString FormatCurrent(double value, wxString& unit, int digits);
wxString FormatTemperature(double value, wxString& unit);

// Number and unit text of a value of any data type; empty texts for types without a format.
wxString FormatDataValue(double value, unsigned datatypeId, wxString& unit, int digits);

// Spread shown beside a value: relative to the value, or absolute when the value is ~0.
wxString FormatValueSpread(double value, double sdev, int count);
