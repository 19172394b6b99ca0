// The text every measured value takes on screen and in listings: SI prefixes, decimals,
// units. Pure functions of their arguments.
#include "layout/value_format.h"

#include <cmath>
#include <cstdio>

#include "layout/data_types.h"

namespace {

// Values this close to zero have no meaningful relative spread: 2^-22, the same
// tolerance the store uses to compare positions.
constexpr double kZeroValue = 2.384185791015625e-7;

wxString Utf8(const char* text) { return wxString::FromUTF8(text); }

// One SI prefix: taken when the magnitude is below `below`, scaling the value by `factor`.
struct PrefixStep {
  double below;
  double factor;
  const char* prefix;

  wxString Apply(double value, double& scaled) const {
    scaled = value * factor;
    return Utf8(prefix);
  }
};

// Up to kilo; the wide choice takes them only when the reference fits them too.
const PrefixStep kSmallSteps[] = {
    {1e-3, 1e6, "μ"},
    {1.0, 1e3, "m"},
    {1e3, 1.0, ""},
    {1e6, 1e-3, "k"},
};
// From mega up, by the value alone; the narrow choice stops after tera.
const PrefixStep kLargeSteps[] = {
    {1e9, 1e-6, "M"}, {1e12, 1e-9, "G"}, {1e15, 1e-12, "T"}, {1e18, 1e-15, "P"}, {1e21, 1e-18, "E"},
};
constexpr size_t kNarrowLargeSteps = 3;

wxString FormatFixed(double value, int decimals) {
  char buffer[512];  // "%f" of the largest double needs 309 digits before the point
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return wxString::FromAscii(buffer);
}

// The common path of the prefix formatters: prefix, unit, decimals, number.
wxString FormatScaled(double scaled, const wxString& prefix, const char* symbol, int digits,
                      wxString& unit) {
  unit = prefix + Utf8(symbol);
  return FormatFixed(scaled, DecimalsFor(scaled, digits));
}

}  // namespace

wxString ChooseSIPrefix(double value, double& scaled) {
  const double magnitude = std::fabs(value);
  for (const PrefixStep& step : kSmallSteps) {
    if (magnitude < step.below) return step.Apply(value, scaled);
  }
  for (size_t i = 0; i < kNarrowLargeSteps; ++i) {
    if (magnitude < kLargeSteps[i].below) return kLargeSteps[i].Apply(value, scaled);
  }
  scaled = value;  // also not a number
  return wxString();
}

wxString ChooseSIPrefixWide(double value, double& scaled, double reference) {
  const double magnitude = std::fabs(value);
  const double refMagnitude = std::fabs(reference);
  for (const PrefixStep& step : kSmallSteps) {
    if (magnitude < step.below && refMagnitude < step.below) return step.Apply(value, scaled);
  }
  for (const PrefixStep& step : kLargeSteps) {
    if (magnitude < step.below) return step.Apply(value, scaled);
  }
  scaled = value;
  return wxString();
}

int DecimalsFor(double scaled, int digits) {
  // Zero, infinities and NaN have no magnitude to count digits from.
  if (scaled == 0.0 || !std::isfinite(scaled)) return 0;
  const int k = static_cast<int>(std::trunc(std::log10(std::fabs(scaled))));
  int decimals = digits - 1 - k;
  if (decimals > digits) decimals = digits;
  if (decimals < 0) decimals = 0;
  return decimals;
}

wxString FormatApparentResistivity(double value, wxString& unit) {
  constexpr int kDigits = 5;  // resistivities are always shown with 5 significant digits
  double scaled = 0.0;
  const wxString prefix = ChooseSIPrefix(value, scaled);
  return FormatScaled(scaled, prefix, "Ωm", kDigits, unit);
}

wxString FormatTime(double value, wxString& unit) {
  constexpr int kDigits = 3;
  double scaled = 0.0;
  const wxString prefix = ChooseSIPrefix(value, scaled);
  return FormatScaled(scaled, prefix, "s", kDigits, unit);
}

namespace {

// A value scaled by its SI prefix, with the prefixed unit returned in unit.
wxString FormatWithPrefix(double value, const char* baseUnit, int digits, wxString& unit) {
  double scaled = 0.0;
  const wxString prefix = ChooseSIPrefix(value, scaled);
  return FormatScaled(scaled, prefix, baseUnit, digits, unit);
}

}  // namespace

wxString FormatDistance(double value, wxString& unit, int digits) {
  // A reference of 1 keeps every distance below 1 km in metres: no "mm" or "μm".
  double scaled = 0.0;
  const wxString prefix = ChooseSIPrefixWide(value, scaled, 1.0);
  return FormatScaled(scaled, prefix, "m", digits, unit);
}

wxString FormatPower(double value, wxString& unit, int digits) {
  return FormatWithPrefix(value, "W", digits, unit);
}

wxString FormatResistance(double value, wxString& unit, int digits) {
  return FormatWithPrefix(value, "Ω", digits, unit);
}

wxString FormatVoltage(double value, wxString& unit, int digits) {
  return FormatWithPrefix(value, "V", digits, unit);
}

wxString FormatCurrent(double value, wxString& unit, int digits) {
  return FormatWithPrefix(value, "A", digits, unit);
}

wxString FormatTemperature(double value, wxString& unit) {
  unit = Utf8("°C");
  return FormatFixed(value, 1);
}

wxString FormatDataValue(double value, unsigned datatypeId, wxString& unit, int digits) {
  char buffer[512];
  switch (datatypeId) {
    case kDatatypeSp:
    case kDatatypeResistanceVoltage:
    case kDatatypeIpVoltage:
    case kDatatypeAverage:
    case kDatatypeSignal:
      return FormatVoltage(value, unit, digits);
    case kDatatypeApparentResistivity:
      return FormatApparentResistivity(value, unit);
    case kDatatypeIp:
      // IP is stored as a ratio and shown as a percentage of it.
      unit = "%";
      std::snprintf(buffer, sizeof buffer, "%3.1f", value * 100.0);
      return wxString::FromAscii(buffer);
    case kDatatypeSnr:
      unit = "dB";
      std::snprintf(buffer, sizeof buffer, "%4.2f", value);
      return wxString::FromAscii(buffer);
    case kDatatypeResistance:
      return FormatResistance(value, unit, digits);
    case kDatatypeCurrent:
      return FormatCurrent(value, unit, digits);
    case kDatatypeChargeability:
      return FormatTime(value, unit);
    case kDatatypeTemperature:
      return FormatTemperature(value, unit);
    case kDatatypePower:
      return FormatPower(value, unit, digits);
    case kDatatypeDistance:
      return FormatDistance(value, unit, digits);
    default:  // 0, 12 (IPSP) and unknown types have no format
      unit.clear();
      return wxString();
  }
}

wxString FormatValueSpread(double value, double sdev, int count) {
  if (count == 0 || std::isnan(sdev)) return wxString::Format("n=%d", count);
  const double magnitude = std::fabs(value);
  if (magnitude < kZeroValue) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "=%.1g n=%d", sdev, count);
    return Utf8("σ") + wxString::FromAscii(buffer);
  }
  if (sdev > magnitude) return wxString::Format(">100%% n=%d", count);

  const double ratio = sdev / magnitude;
  double number = 0.0;
  int decimals = 0;
  wxString unit;
  if (ratio < 0.001) {
    number = ratio * 1000.0, decimals = 1, unit = Utf8("‰");
  } else if (ratio < 0.01) {
    number = ratio * 1000.0, decimals = 0, unit = Utf8("‰");
  } else if (ratio < 0.1) {
    number = ratio * 100.0, decimals = 1, unit = "%";
  } else {
    number = ratio * 100.0, decimals = 0, unit = "%";
  }
  const wxString text = FormatFixed(number, decimals) + unit;
  const wxString counted = wxString::Format(" n=%d", count);
  if (count == 1) return "(" + text + ")" + counted;
  return text + counted;
}
