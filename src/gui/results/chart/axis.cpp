// Axis base and number axis (see axis.h).
#include "gui/results/chart/axis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gui/framework/fonts.h"
#include "store/chart_dataset.h"

wxIMPLEMENT_ABSTRACT_CLASS(Axis, wxObject);
wxIMPLEMENT_ABSTRACT_CLASS(NumberAxis, Axis);

namespace {

constexpr int kTickLengthPx = 5;
constexpr int kLabelGapPx = 3;
constexpr int kTitleGapPx = 4;
// A linear axis gets a tick at least this far from the next one.
constexpr int kMinTickSpacingPx = 60;
// No more ticks than this, whatever the length.
constexpr int kMaxTicks = 50;
// A step of 1, 2 or 5 times a power of ten, times this, lies below the next such step and
// above the step itself (2, 5 and 10 are 2, 2.5 and 2 times the one before).
constexpr double kBeyondThisStep = 1.5;
// The decimal logarithm of a step such as 0.0001 may come out a hair beyond its whole
// number; this keeps such a step from asking for one decimal more.
constexpr double kDecimalsSlack = 1e-9;
// Pixel positions handed to the toolkit stay within this, far outside any screen; a
// conversion of a larger double to int would be undefined.
constexpr double kPixelLimit = 1.0e6;

// The step of 1, 2 or 5 times a power of ten nearest above `rough`.
double NiceStep(double rough) {
  const double decade = std::pow(10.0, std::floor(std::log10(rough)));
  const double fraction = rough / decade;
  const double nice = fraction <= 1.0 ? 1.0 : fraction <= 2.0 ? 2.0 : fraction <= 5.0 ? 5.0 : 10.0;
  return nice * decade;
}

}  // namespace

double ScaleToGraphics(int minCoord, int gRange, double lo, double hi, bool upwards, double value) {
  const double span = hi - lo;
  const double share = span != 0.0 && std::isfinite(span) ? (value - lo) / span : 0.5;
  return upwards ? minCoord + gRange - share * gRange : minCoord + share * gRange;
}

double ScaleToData(int minCoord, int gRange, double lo, double hi, bool upwards, double g) {
  if (gRange <= 0) return lo;
  const double share = upwards ? (minCoord + gRange - g) / gRange : (g - minCoord) / gRange;
  return lo + share * (hi - lo);
}

Axis::Axis(AxisLocation location)
    : location_(location),
      labelFont_(GuiFont(kTextFontPx, wxFONTWEIGHT_NORMAL)),
      titleFont_(GuiFont(kTextFontPx)) {}

void Axis::SetMargins(int minPx, int maxPx) {
  marginMin_ = std::max(0, minPx);
  marginMax_ = std::max(0, maxPx);
}

void Axis::UpdateBounds(const std::vector<const XYDataset*>& datasets) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (const XYDataset* dataset : datasets) {
    lo = std::min(lo, dataset->GetMinValue(IsVertical()));
    hi = std::max(hi, dataset->GetMaxValue(IsVertical()));
  }
  SetBounds(lo, hi);
}

void Axis::SetBounds(double minValue, double maxValue) {
  FixBounds(minValue, maxValue);
  min_ = minValue;
  max_ = maxValue;
}

void Axis::FixBounds(double& minValue, double& maxValue) const {
  // A dataset without points reports a reset range (min above max).
  if (!std::isfinite(minValue) || !std::isfinite(maxValue) || minValue > maxValue) {
    minValue = 0.0;
    maxValue = 1.0;
  } else if (minValue == maxValue) {
    minValue -= 1.0;
    maxValue += 1.0;
  }
}

bool Axis::IsValidValue(double value) const { return std::isfinite(value); }

double Axis::BoundValue(double value) const {
  if (value < min_) return min_;
  if (value > max_) return max_;
  return value;
}

int Axis::InnerRange(int gRange) const { return std::max(0, gRange - marginMin_ - marginMax_); }

double Axis::ToGraphicsExact(int minCoord, int gRange, double value) const {
  return ScaleToGraphics(InnerStart(minCoord), InnerRange(gRange), min_, max_, IsVertical(), value);
}

int Axis::ToGraphics(int minCoord, int gRange, double value) const {
  const double g = ToGraphicsExact(minCoord, gRange, value);
  if (std::isnan(g)) return minCoord;
  return static_cast<int>(std::lround(std::clamp(g, -kPixelLimit, kPixelLimit)));
}

double Axis::ToData(int minCoord, int gRange, int g) const {
  return ScaleToData(InnerStart(minCoord), InnerRange(gRange), min_, max_, IsVertical(), g);
}

int Axis::GetExtent(wxDC& dc) const {
  dc.SetFont(labelFont_);
  int labelsPx = 0;
  for (size_t step = 0; step < GetLabelCount(); ++step) {
    wxString label;
    GetLabel(step, label);
    const wxSize size = dc.GetTextExtent(label);
    labelsPx = std::max(labelsPx, IsVertical() ? size.x : size.y);
  }
  int titlePx = 0;
  if (!title_.empty()) {
    dc.SetFont(titleFont_);
    titlePx = dc.GetTextExtent(title_).y + kTitleGapPx;
  }
  return kTickLengthPx + kLabelGapPx + labelsPx + kTitleGapPx + titlePx;
}

void Axis::Draw(wxDC& dc, const wxRect& area) const {
  dc.SetPen(*wxBLACK_PEN);
  dc.SetTextForeground(*wxBLACK);
  dc.SetFont(labelFont_);
  const int extent = GetExtent(dc);
  dc.SetFont(labelFont_);
  if (IsVertical()) {
    const int x = area.GetLeft() - 1;
    dc.DrawLine(x, area.GetTop(), x, area.GetBottom() + 1);
    for (size_t step = 0; step < GetLabelCount(); ++step) {
      const int y = ToGraphics(area.y, area.height, GetValue(step));
      dc.DrawLine(x - kTickLengthPx, y, x, y);
      wxString label;
      GetLabel(step, label);
      const wxSize size = dc.GetTextExtent(label);
      dc.DrawText(label, x - kTickLengthPx - kLabelGapPx - size.x, y - size.y / 2);
    }
    if (!title_.empty()) {
      dc.SetFont(titleFont_);
      const wxSize size = dc.GetTextExtent(title_);
      // Turned a quarter anticlockwise, the text runs upwards from its anchor.
      dc.DrawRotatedText(title_, area.GetLeft() - extent,
                         area.GetTop() + (area.height + size.x) / 2, 90.0);
    }
  } else {
    const int y = area.GetBottom() + 1;
    dc.DrawLine(area.GetLeft() - 1, y, area.GetRight() + 1, y);
    for (size_t step = 0; step < GetLabelCount(); ++step) {
      const int x = ToGraphics(area.x, area.width, GetValue(step));
      dc.DrawLine(x, y, x, y + kTickLengthPx);
      wxString label;
      GetLabel(step, label);
      const wxSize size = dc.GetTextExtent(label);
      dc.DrawText(label, x - size.x / 2, y + kTickLengthPx + kLabelGapPx);
    }
    if (!title_.empty()) {
      dc.SetFont(titleFont_);
      const wxSize size = dc.GetTextExtent(title_);
      dc.DrawText(title_, area.GetLeft() + (area.width - size.x) / 2, y + extent - size.y);
    }
  }
}

void Axis::FitTicks(wxDC& dc, int lengthPx) {
  UpdateTicks(lengthPx);
  dc.SetFont(labelFont_);
  // Each coarser step halves the ticks or more: a few rounds at most.
  while (LabelsOverlap(dc, lengthPx) && CoarserTicks()) continue;
}

bool Axis::LabelsOverlap(wxDC& dc, int lengthPx) const {
  double previousAt = 0.0;
  double previousHalf = 0.0;
  for (size_t step = 0; step < GetLabelCount(); ++step) {
    wxString label;
    GetLabel(step, label);
    const wxSize size = dc.GetTextExtent(label);
    const double half = (IsVertical() ? size.y : size.x) / 2.0;
    const double at = ToGraphicsExact(0, lengthPx, GetValue(step));
    if (step > 0 && std::fabs(at - previousAt) < previousHalf + half + kLabelGapPx) return true;
    previousAt = at;
    previousHalf = half;
  }
  return false;
}

void NumberAxis::UpdateTicks(int lengthPx) {
  const int wanted = std::clamp(lengthPx / kMinTickSpacingPx, 2, kMaxTicks);
  MakeTicks(NiceStep((max_ - min_) / wanted));
}

bool NumberAxis::CoarserTicks() {
  if (!(tickStep_ > 0.0)) return false;
  const double coarser = NiceStep(tickStep_ * kBeyondThisStep);
  const std::vector<double> kept = ticks_;
  const double keptStep = tickStep_;
  MakeTicks(coarser);
  if (ticks_.size() >= 2) return true;
  ticks_ = kept;
  tickStep_ = keptStep;
  return false;
}

void NumberAxis::MakeTicks(double step) {
  ticks_.clear();
  tickStep_ = 0.0;
  if (!(step > 0.0) || !std::isfinite(step)) return;
  tickStep_ = step;
  // A tenth of a step absorbs the rounding of the multiples near the bounds.
  const double slack = step * 0.1;
  for (double k = std::ceil((min_ - slack) / step);
       k * step <= max_ + slack && ticks_.size() < static_cast<size_t>(kMaxTicks); k += 1.0) {
    const double v = k * step;
    // Near the largest double the next multiple overflows; the bound beyond it is no tick.
    if (!std::isfinite(v)) break;
    ticks_.push_back(std::fabs(v) < slack ? 0.0 : v);
  }
}

void NumberAxis::GetLabel(size_t step, wxString& label) const {
  if (ownFormat_) {
    label = wxString::Format(tickFormat_, GetValue(step));
    return;
  }
  // A step of 1, 2 or 5 times 10^-d needs d decimals; whole steps need none.
  const int decimals =
      tickStep_ > 0.0
          ? std::max(0, static_cast<int>(std::ceil(-std::log10(tickStep_) - kDecimalsSlack)))
          : 0;
  label = wxString::Format("%.*f", decimals, GetValue(step));
}
