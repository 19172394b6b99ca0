// Conversions between the acquisition settings' stored fields and the int values that the
// settings pages' choice items carry, and the resizing of the IP window list. Pure functions:
// a field that is out of every item's range (not finite, beyond an int) yields a value that no
// item carries, so the row falls back to its first item instead of converting undefinedly.
#pragma once

#include <vector>

// The value no item carries, given for a field that cannot be an int.
constexpr int kNoItemValue = -2147483647 - 1;

// field × scale, plus 0.5, truncated towards zero (halves go up for the non-negative fields).
int NearestItemValue(double field, double scale);
// The field truncated towards zero (fields holding a whole number of the row's unit).
int TruncatedItemValue(double field);

// A load-variation margin in percent as the factor the transmitter takes: p / 100 + 1.
double MarginPercentToFactor(int percent);
// The factor back in whole percent: (f − 1) × 100, plus 0.5, truncated towards zero.
int MarginFactorToPercent(double factor);

// The integration time that a window added by the receiver page starts with, in seconds.
constexpr double kNewIpWindowSec = 0.02;
// Gives the list `windows` + 1 entries (entry 0 is the IP delay): windows added at the end
// start at kNewIpWindowSec, surplus windows go from the end; kept entries keep their times.
void ResizeIpWindowList(std::vector<double>& list, unsigned windows);
