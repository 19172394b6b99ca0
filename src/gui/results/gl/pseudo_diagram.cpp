// The pseudo-section diagram: loading and grouping the task's values, the colour ramp, the
// window onto the section, and the mesh, frame and colour bar handed to the sink.
#include "gui/results/gl/pseudo_diagram.h"

#include <wx/wxsqlite3.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "core/database.h"

namespace {

constexpr const char* kSourceName = "PseudoDiagram";

constexpr const char* kValuesQuery =
    " SELECT     FocusX,    FocusZ,    DataValue AS 'Value',   dpv.measureid   FROM DPV, "
    "DP_ABMN, DP_MEASURE  WHERE    dp_abmn.id = dp_measure.dpid and   dp_measure.measureid = "
    "dpv.measureid and dp_measure.dpid = dpv.dpid and     dp_measure.ready <> 0 and   "
    "(DPV.DatatypeID = %d ) AND   (DP_ABMN.TaskID = %d)  ORDER BY FocusX, FocusZ;";

// Margin around the section on each axis, as a fraction of its span.
constexpr double kMarginFraction = 0.2;
// Tick lengths: x ticks in x spans, z ticks (and the label unit s) in x spans.
constexpr double kXTickFraction = 0.005;
constexpr double kUnitFraction = 0.01;
// Label font size in units of s.
constexpr double kLabelScale = 3.0;
// Least gap between the two depth labels, in units of s.
constexpr double kDepthLabelGap = 0.5;
// The colour bar has this many steps; narrower steps than kMinBarStep are not drawn.
constexpr int kBarSteps = 20;
constexpr double kMinBarStep = 2.384185791015625e-07;  // 2^-22
// Tick exponents tried, from the largest down; below them the step is 10^kLastTickExponent.
constexpr int kFirstTickExponent = 8;
constexpr int kFinalTickExponent = -2;
constexpr int kLastTickExponent = -3;
constexpr double kTicksPerSpanAtLeast = 2.0;
// A sane axis has at most a few dozen ticks (span / step stays below 20 down to 10^-2).
constexpr size_t kMaxTicksPerAxis = 1000;

}  // namespace

std::string FormatNumber(double value) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << value;
  return text.str();
}

CPseudoDiagram::CPseudoDiagram() {
  ResetRanges();
  ResetValueRange();
  red_.Assign(new CEnvelope2d());
  green_.Assign(new CEnvelope2d());
  blue_.Assign(new CEnvelope2d());
  red_->AddPoint(0.375, 0.0);
  red_->AddPoint(0.625, 1.0);
  red_->AddPoint(0.875, 1.0);
  red_->AddPoint(1.0, 0.5);
  red_->Finalize();
  green_->AddPoint(0.125, 0.0);
  green_->AddPoint(0.375, 1.0);
  green_->AddPoint(0.625, 1.0);
  green_->AddPoint(0.875, 0.0);
  green_->Finalize();
  blue_->AddPoint(0.0, 0.5);
  blue_->AddPoint(0.125, 1.0);
  blue_->AddPoint(0.375, 1.0);
  blue_->AddPoint(0.625, 0.0);
  blue_->Finalize();
}

void CPseudoDiagram::SetSink(DiagramSink* sink) { sink_ = sink != nullptr ? sink : &glSink_; }

void CPseudoDiagram::SetFont(CTextureFont* font) {
  font_.Assign(font);
  hasFont_ = font != nullptr;
}

bool ReadSectionValues(wxSQLite3Database& database, int taskId, int datatypeId,
                       std::vector<SectionValue>& values) {
  bool queried = false;
  try {
    const wxString sql = wxString::Format(kValuesQuery, datatypeId, taskId);
    wxSQLite3ResultSet rows = database.ExecuteQuery(sql);
    queried = true;
    while (rows.NextRow()) {
      SectionValue value;
      value.x = rows.GetDouble(0);
      value.z = rows.GetDouble(1);
      value.value = rows.GetDouble(2);
      (void)rows.GetInt(3);  // the measure: read, not used
      values.push_back(value);
    }
  } catch (const wxSQLite3Exception& e) {
    PrintDbException(e, kSourceName, __LINE__);
  } catch (...) {
    PrintCaughtException(kSourceName, __LINE__);
  }
  return queried;
}

int CPseudoDiagram::Load(const std::vector<SectionValue>& values) {
  Clear();
  ResetRanges();
  ResetValueRange();
  bool inGroup = false;
  double groupX = 0.0, groupZ = 0.0, groupSum = 0.0;
  int groupCount = 0;
  for (const SectionValue& v : values) {
    if (inGroup && SamePosition(v.x, groupX) && SamePosition(v.z, groupZ)) {
      groupSum += v.value;
      ++groupCount;
      continue;
    }
    if (inGroup) AddValue(groupX, groupZ, groupSum / groupCount);
    groupX = v.x;
    groupZ = v.z;
    groupSum = v.value;
    groupCount = 1;
    inGroup = true;
  }
  if (inGroup) AddValue(groupX, groupZ, groupSum / groupCount);
  for (auto& [z, row] : rows_) std::sort(row.begin(), row.end(), CompareByX);
  UpdateColourScale();
  return pointCount_;
}

void CPseudoDiagram::UpdateColourScale() {
  // Equal logarithms (values at or below 0 under a clamp at or below 0) would divide by zero.
  const double logSpan = LogValue(maxValue_) - LogValue(minValue_);
  colourScale_ = maxValue_ - minValue_ > 0.0 && logSpan > 0.0 ? 1.0 / logSpan : 1.0;
  colourOffset_ = LogValue(minValue_);
}

void CPseudoDiagram::AddValue(double x, double z, double value) {
  if (value > maxClamp_) value = maxClamp_;
  if (value < minClamp_) value = minClamp_;
  UpdateRanges(x, z, value);
  // The exact pair: a folded number of x and z let different positions collide.
  if (!positions_.emplace(x, z).second) return;
  rows_[z].push_back(Point{x, z, LogValue(value)});
  ++pointCount_;
}

void CPseudoDiagram::UpdateValue(double x, double z, double value) {
  if (positions_.count({x, z}) == 0) return;
  UpdateRanges(x, z, value);
  auto row = rows_.find(z);
  if (row == rows_.end()) return;
  for (Point& point : row->second) {
    if (point.x == x) point.value = LogValue(value);
  }
}

void CPseudoDiagram::Clear() {
  rows_.clear();
  positions_.clear();
  pointCount_ = 0;
}

void CPseudoDiagram::UpdateRanges(double x, double z, double value) {
  maxX_ = std::max(maxX_, x);
  minX_ = std::min(minX_, x);
  maxZ_ = std::max(maxZ_, z);
  minZ_ = std::min(minZ_, z);
  maxValue_ = std::max(maxValue_, value);
  minValue_ = std::min(minValue_, value);
  spanX_ = maxX_ - minX_;
  spanZ_ = maxZ_ - minZ_;
}

void CPseudoDiagram::ResetRanges() {
  minX_ = minZ_ = kRangeMinStart;
  maxX_ = maxZ_ = kRangeMaxStart;
}

void CPseudoDiagram::ResetValueRange() {
  minValue_ = kRangeMinStart;
  maxValue_ = kRangeMaxStart;
}

double CPseudoDiagram::GetRangeLimit(Axis axis, bool maximum) const {
  switch (axis) {
    case kAxisX:
      return maximum ? maxX_ : minX_;
    case kAxisZ:
      return maximum ? maxZ_ : minZ_;
    default:
      return maximum ? maxValue_ : minValue_;
  }
}

double CPseudoDiagram::LogValue(double v) const {
  if (!logValues_) return v;
  return v > 0.0 ? std::log(v) : 0.0;
}

double CPseudoDiagram::ValueFromLog(double v) { return std::exp(v); }

bool CPseudoDiagram::SamePosition(double a, double b) { return std::fabs(a - b) < kSamePositionM; }

double CPseudoDiagram::Distance(const Point& p, const Point& q) {
  return std::sqrt((q.x - p.x) * (q.x - p.x) + (q.z - p.z) * (q.z - p.z));
}

double CPseudoDiagram::RampPosition(double stored) const {
  const double t = (stored - colourOffset_) * colourScale_;
  return reversed_ ? 1.0 - t : t;
}

double CPseudoDiagram::RedOf(double stored) const { return red_->Evaluate(RampPosition(stored)); }
double CPseudoDiagram::GreenOf(double stored) const {
  return green_->Evaluate(RampPosition(stored));
}
double CPseudoDiagram::BlueOf(double stored) const { return blue_->Evaluate(RampPosition(stored)); }

DiagramColour CPseudoDiagram::ColourOf(double stored) const {
  return DiagramColour{RedOf(stored), GreenOf(stored), BlueOf(stored)};
}

bool CPseudoDiagram::IsDrawable() const { return rows_.size() >= 2 && spanX_ > 0 && spanZ_ > 0; }

double CPseudoDiagram::TickStep(double span) {
  for (int e = kFirstTickExponent; e >= kFinalTickExponent; --e) {
    if (span / std::pow(10.0, e) > kTicksPerSpanAtLeast) return std::pow(10.0, e);
  }
  return std::pow(10.0, kLastTickExponent);
}

void CPseudoDiagram::SetViewport(int width, int height) {
  if (!IsDrawable()) return;
  const double aspect = spanX_ / spanZ_;
  const double window = double(width) / double(height);
  const double marginX = kMarginFraction * spanX_;
  const double marginZ = kMarginFraction * spanZ_;
  if (aspect > window) {
    const double middleZ = (maxZ_ + minZ_) / 2.0;
    viewLeft_ = minX_ - marginX;
    viewRight_ = maxX_ + marginX;
    viewBottom_ = middleZ + spanX_ / (2.0 * window) + marginZ;
    viewTop_ = middleZ - spanX_ / (2.0 * window) - marginZ;
  } else {
    const double middleX = (maxX_ + minX_) / 2.0;
    viewLeft_ = middleX - window * spanZ_ / 2.0 - marginX;
    viewRight_ = middleX + window * spanZ_ / 2.0 + marginX;
    viewBottom_ = maxZ_ + marginZ;
    viewTop_ = minZ_ - marginZ;
  }
  sink_->Projection(width, height, viewLeft_, viewRight_, viewBottom_, viewTop_);
}

void CPseudoDiagram::DrawContents() {
  if (font_) {
    sink_->PrepareFont(*font_);
    font_->SetUseInverted(darkOnLight_);
  }
  DrawMesh();
  DrawFrame();
  DrawColourBar();
}

void CPseudoDiagram::DrawMesh() {
  if (!IsDrawable()) return;
  auto vertex = [this](const Point& p) { return DiagramVertex{p.x, p.z, ColourOf(p.value)}; };
  for (auto upper = rows_.begin(), lower = std::next(upper); lower != rows_.end();
       upper = lower, ++lower) {
    const std::vector<Point>& rowA = upper->second;
    const std::vector<Point>& rowB = lower->second;
    if (rowA.size() < 2 || rowB.size() < 2) continue;
    std::vector<DiagramVertex> triangles;
    Point a = rowA[0];
    Point b = rowB[0];
    size_t i = 0, j = 0;
    while (i < rowA.size() && j < rowB.size()) {
      const bool endA = i + 1 >= rowA.size();
      const bool endB = j + 1 >= rowB.size();
      if (endA && endB) break;
      Point third;
      bool takeB;
      if (endA) {
        takeB = true;
      } else if (endB) {
        takeB = false;
      } else {
        const Point& nextA = rowA[i + 1];
        const Point& nextB = rowB[j + 1];
        const double viaA = Distance(a, nextA) + Distance(b, nextA);
        const double viaB = Distance(a, nextB) + Distance(b, nextB);
        takeB = viaA > viaB;
      }
      if (takeB) {
        third = rowB[++j];
      } else {
        third = rowA[++i];
      }
      triangles.push_back(vertex(a));
      triangles.push_back(vertex(b));
      triangles.push_back(vertex(third));
      a = rowA[i];
      b = rowB[j];
    }
    sink_->Triangles(triangles);
  }
}

void CPseudoDiagram::DrawFrame() {
  if (!IsDrawable()) return;
  const double level = darkOnLight_ ? 0.0 : 1.0;
  const DiagramColour ink{level, level, level};
  sink_->LineStrip({{minX_, minZ_, ink},
                    {maxX_, minZ_, ink},
                    {maxX_, maxZ_, ink},
                    {minX_, maxZ_, ink},
                    {minX_, minZ_, ink}},
                   1.0);

  // Ticks at the positive multiples of the step inside the range; counted from the first
  // multiple near the minimum, so that a line far from the origin costs no empty loop.
  // The number of ticks is also capped: absurd coordinates in a damaged project (spans of
  // 1e300, or a span far below the coordinates' resolution) must not stall the GUI.
  std::vector<DiagramVertex> ticks;
  auto tickPositions = [](double minimum, double maximum, double step) {
    std::vector<double> positions;
    for (double k = std::max(1.0, std::floor(minimum / step));
         k * step < maximum && positions.size() < kMaxTicksPerAxis; k += 1.0) {
      if (k + 1.0 == k) break;
      if (k * step > minimum) positions.push_back(k * step);
    }
    return positions;
  };
  const double tickX = kXTickFraction * spanX_;
  for (const double t : tickPositions(minX_, maxX_, TickStep(spanX_))) {
    ticks.push_back({t, maxZ_, ink});
    ticks.push_back({t, maxZ_ + tickX, ink});
  }
  const double s = kUnitFraction * spanX_;
  for (const double t : tickPositions(minZ_, maxZ_, TickStep(spanZ_))) {
    ticks.push_back({minX_, t, ink});
    ticks.push_back({minX_ - s, t, ink});
  }
  sink_->Lines(ticks);

  if (!hasFont_) return;
  CTextureFont& font = *font_;
  font.SetScale(kLabelScale * s, -kLabelScale * s);
  auto label = [&](double value, auto place) {
    font.SetText(FormatNumber(value));
    const auto [x, y] = place(font.GetWidth(), font.GetHeight());
    font.SetPosition(x, y);
    sink_->Label(font);
  };
  using XY = std::pair<double, double>;
  label(maxZ_, [&](double w, double h) { return XY{minX_ - w - s, maxZ_ - h / 2.0}; });
  // A label is 3 s high whatever the depths: on a shallow section (the first two levels of a
  // long line) the depths lie closer than that, so the shallowest label moves up until it
  // clears the deepest one.
  label(minZ_, [&](double w, double h) {
    const double centre = std::min(minZ_, maxZ_ - std::fabs(h) - kDepthLabelGap * s);
    return XY{minX_ - w - s, centre - h / 2.0};
  });
  label(minX_, [&](double w, double h) { return XY{minX_ - w / 2.0, maxZ_ - 2.0 * h - s}; });
  label(maxX_, [&](double w, double h) { return XY{maxX_ - w / 2.0, maxZ_ - 2.0 * h - s}; });
}

void CPseudoDiagram::DrawColourBar() {
  if (!IsDrawable()) return;
  const double w = spanX_ / kBarSteps;
  double v = LogValue(minValue_);
  const double dv = (LogValue(maxValue_) - v) / kBarSteps;
  if (w < kMinBarStep) return;
  const double viewHeight = viewBottom_ - viewTop_;
  const double y0 = fixedBar_ ? viewBottom_ - 3.0 * barHeight_ - barOffsetUnits_
                              : viewBottom_ - 3.0 * barFraction_ * viewHeight - barOffset_;
  const double hb = fixedBar_ ? double(barHeight_) : barFraction_ * viewHeight;
  std::vector<DiagramVertex> quads;
  // Steps by index, with a tolerance of a millionth of a step: summed steps fall short of
  // the last one by rounding and would leave the bar without its top colour.
  const double lastX = maxX_ - w + w * 1e-6;
  for (int k = 0; k < kBarSteps && minX_ + k * w <= lastX; ++k) {
    const double x = minX_ + k * w;
    const DiagramColour from = ColourOf(v);
    quads.push_back({x, y0, from});
    quads.push_back({x, y0 + hb, from});
    v += dv;
    const DiagramColour to = ColourOf(v);
    quads.push_back({x + w, y0 + hb, to});
    quads.push_back({x + w, y0, to});
  }
  sink_->Quads(quads);

  if (!hasFont_) return;
  CTextureFont& font = *font_;
  const double s = kUnitFraction * spanX_;
  font.SetScale(kLabelScale * s, -kLabelScale * s);
  const double y = fixedBar_
                       ? y0 + barHeight_ + labelGap_ - font.GetHeight()
                       : y0 + (barFraction_ + labelGapFraction_) * viewHeight - font.GetHeight();
  const std::pair<double, double> ends[] = {{minValue_, minX_}, {maxValue_, maxX_}};
  for (const auto& [value, x] : ends) {
    font.SetText(FormatNumber(value));
    font.SetPosition(x - font.GetWidth() / 2.0, y);
    sink_->Label(font);
  }
}
