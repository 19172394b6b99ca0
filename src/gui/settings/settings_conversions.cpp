// Conversions of the settings pages (see settings_conversions.h).
#include "gui/settings/settings_conversions.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kPercent = 100.0;

// Truncation towards zero, for values an int holds; kNoItemValue for the rest (converting
// those to int would be undefined).
int TruncateToInt(double value) {
  if (!std::isfinite(value) ||
      value <= static_cast<double>(std::numeric_limits<int>::min()) - 1.0 ||
      value >= static_cast<double>(std::numeric_limits<int>::max()) + 1.0)
    return kNoItemValue;
  return static_cast<int>(value);
}

}  // namespace

int NearestItemValue(double field, double scale) { return TruncateToInt(field * scale + 0.5); }

int TruncatedItemValue(double field) { return TruncateToInt(field); }

double MarginPercentToFactor(int percent) { return percent / kPercent + 1.0; }

int MarginFactorToPercent(double factor) { return TruncateToInt((factor - 1.0) * kPercent + 0.5); }

void ResizeIpWindowList(std::vector<double>& list, unsigned windows) {
  const size_t length = static_cast<size_t>(windows) + 1;
  while (list.size() < length) list.push_back(kNewIpWindowSec);
  while (list.size() > length) list.pop_back();
}
