// Logarithmic axes (see log_axis.h).
#include "gui/results/chart/log_axis.h"

#include <algorithm>
#include <cmath>

wxIMPLEMENT_ABSTRACT_CLASS(LogarithmicNumberAxis, NumberAxis);
wxIMPLEMENT_ABSTRACT_CLASS(RevLogarithmicNumberAxis, LogarithmicNumberAxis);

namespace {

constexpr double kLn10 = 2.302585092994046;
// Decade ticks closer than this are thinned to every second, fifth, ... decade.
constexpr int kMinDecadeSpacingPx = 30;
// Decades of room given below the top when a logarithmic axis gets no usable lower bound.
constexpr double kFallbackDecades = 3.0;

}  // namespace

double Log10(double value) { return std::log(value) / kLn10; }

bool LogarithmicNumberAxis::IsValidValue(double value) const {
  return std::isfinite(value) && value > 0.0;
}

void LogarithmicNumberAxis::FixBounds(double& minValue, double& maxValue) const {
  if (!std::isfinite(maxValue) || maxValue <= 0.0 ||
      (std::isfinite(minValue) && minValue > maxValue)) {
    minValue = 1.0;
    maxValue = 10.0;
    return;
  }
  if (!std::isfinite(minValue) || minValue <= 0.0)
    minValue = maxValue / std::pow(10.0, kFallbackDecades);
  if (minValue == maxValue) {
    minValue /= 10.0;
    maxValue *= 10.0;
  }
}

double LogarithmicNumberAxis::ToGraphicsExact(int minCoord, int gRange, double value) const {
  return ScaleToGraphics(InnerStart(minCoord), InnerRange(gRange), Log10(min_), Log10(max_),
                         Upwards(), Log10(value));
}

double LogarithmicNumberAxis::ToData(int minCoord, int gRange, int g) const {
  return std::pow(10.0, ScaleToData(InnerStart(minCoord), InnerRange(gRange), Log10(min_),
                                    Log10(max_), Upwards(), g));
}

void LogarithmicNumberAxis::UpdateTicks(int lengthPx) {
  ticks_.clear();
  const double lo = Log10(min_);
  const double hi = Log10(max_);
  // Bounds a hair off a decade still get its tick.
  const double slack = 1e-9;
  const double first = std::ceil(lo - slack);
  const double last = std::floor(hi + slack);
  if (last < first) {
    // Both bounds inside one decade: they are the ticks.
    ticks_ = {min_, max_};
    return;
  }
  const double decades = last - first + 1.0;
  const double room = std::max(1, lengthPx / kMinDecadeSpacingPx);
  const double every = std::max(1.0, std::ceil(decades / room));
  for (double k = first; k <= last; k += every) {
    // A decade beyond the largest double (an upper bound made ten times a huge one) is no
    // tick; nor is one after it, and `every` may be infinite then.
    const double tick = std::pow(10.0, k);
    if (!std::isfinite(tick)) break;
    ticks_.push_back(tick);
  }
}

void LogarithmicNumberAxis::GetLabel(size_t step, wxString& label) const {
  const double value = GetValue(step);
  if (longExponent_)
    label = wxString::Format(tickFormat_, value);
  else
    label = wxString::Format("10^%d", static_cast<int>(std::lround(Log10(value))));
}

void RevLogarithmicNumberAxis::GetLabel(size_t step, wxString& label) const {
  label = FormatLabel(GetValue(step));
}

wxString RevLogarithmicNumberAxis::FormatLabel(double value) {
  const double magnitude = std::fabs(value);
  wxString label;
  if (value == 0.0)
    label = wxString::Format("%.1e", value);
  else if (magnitude >= 0.1 && magnitude <= 1.0)
    label = wxString::Format("%.1f", value);
  else if (magnitude > 1.0 && magnitude < 100000.0)
    label = wxString::Format("%.0f", value);
  else
    label = wxString::Format("%.1e", value);
  label.Replace("e+0", "e+");
  label.Replace("e-0", "e-");
  return label;
}
