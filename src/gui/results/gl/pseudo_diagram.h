// The pseudo-section of one value kind of the loaded task: every data point at its focus
// (x along the line, z as depth growing downwards), rows of equal depth joined by a mesh of
// triangles coloured through a blue-cyan-yellow-red ramp, a frame with ticks and range labels,
// and a colour bar with its end values. The geometry goes to a sink (OpenGL by default).
// GUI thread only.
#pragma once

#include <wx/wxsqlite3.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/framework/instrument_session.h"
#include "gui/results/gl/diagram_sink.h"
#include "gui/results/gl/drawable.h"
#include "gui/results/gl/function2d.h"
#include "gui/results/gl/pointer.h"
#include "gui/results/gl/texture_font.h"

using SectionValue = InstrumentSession::SectionValue;

// Reads the task's measured values of the data type, ordered by focus x, then z, and appends
// them. False when the query fails (printed); a row that fails is printed and ends the values.
bool ReadSectionValues(wxSQLite3Database& database, int taskId, int datatypeId,
                       std::vector<SectionValue>& values);

// Fixed notation with two decimals (12.5 as "12.50"), never an exponent.
std::string FormatNumber(double value);

class CPseudoDiagram : public CDrawable {
 public:
  // Start values of the ranges: the minima at the largest double, the maxima at the smallest
  // positive normalised double.
  static constexpr double kRangeMinStart = 1.7976931348623157e308;
  static constexpr double kRangeMaxStart = 2.2250738585072014e-308;
  // Focus positions closer than this on both axes are one position of the load.
  static constexpr double kSamePositionM = 0.01;

  // One point: focus x, focus z and the stored (by default logarithmic) value.
  struct Point {
    double x;
    double z;
    double value;
  };
  enum Axis { kAxisX = 0, kAxisZ = 1, kAxisValue = 2 };

  CPseudoDiagram();

  // Replaces the points by the values, those at one position (within kSamePositionM on both
  // axes, in a row of the values) as their mean; the number of points.
  int Load(const std::vector<SectionValue>& values);
  void AddValue(double x, double z, double value);
  // Maps the value range onto the colour ramp (the load does it after adding its points).
  void UpdateColourScale();
  void UpdateValue(double x, double z, double value);
  void Clear();
  // The orthographic window for a viewport of width x height pixels; nothing unless drawable.
  void SetViewport(int width, int height);
  void DrawContents() override;
  void DrawMesh();
  void DrawFrame();
  void DrawColourBar();

  // The sink the geometry goes to; null restores the OpenGL sink.
  void SetSink(DiagramSink* sink);
  GlDiagramSink& GetGlSink() { return glSink_; }

  void SetFont(CTextureFont* font);
  CTextureFont* GetFont() const { return font_.Get(); }
  bool HasFont() const { return hasFont_; }
  void SetDarkOnLight(bool on) { darkOnLight_ = on; }
  bool GetDarkOnLight() const { return darkOnLight_; }
  void SetReversed(bool on) { reversed_ = on; }
  bool GetReversed() const { return reversed_; }
  void SetLogValues(bool on) { logValues_ = on; }
  bool GetLogValues() const { return logValues_; }
  void SetBarFraction(double f) { barFraction_ = f; }
  double GetBarFraction() const { return barFraction_; }
  void SetLabelGapFraction(double f) { labelGapFraction_ = f; }
  double GetLabelGapFraction() const { return labelGapFraction_; }
  void SetBarOffset(double offset) { barOffset_ = offset; }
  double GetBarOffset() const { return barOffset_; }
  void SetBarHeight(int height) { barHeight_ = height; }
  int GetBarHeight() const { return barHeight_; }
  void SetLabelGap(int gap) { labelGap_ = gap; }
  int GetLabelGap() const { return labelGap_; }
  void SetBarOffsetUnits(int offset) { barOffsetUnits_ = offset; }
  int GetBarOffsetUnits() const { return barOffsetUnits_; }
  void SetFixedBar(bool fixed) { fixedBar_ = fixed; }
  bool GetFixedBar() const { return fixedBar_; }
  void SetValueClamps(double minimum, double maximum) {
    minClamp_ = minimum;
    maxClamp_ = maximum;
  }
  double GetMinClamp() const { return minClamp_; }
  double GetMaxClamp() const { return maxClamp_; }

  double LogValue(double v) const;
  static double ValueFromLog(double v);
  static bool SamePosition(double a, double b);
  static double Distance(const Point& p, const Point& q);
  static bool CompareByX(const Point& p, const Point& q) { return p.x < q.x; }
  double RedOf(double stored) const;
  double GreenOf(double stored) const;
  double BlueOf(double stored) const;
  DiagramColour ColourOf(double stored) const;
  bool IsDrawable() const;
  double GetRangeLimit(Axis axis, bool maximum) const;
  void ResetRanges();
  void ResetValueRange();
  // 10^e for the first e from 8 down to -2 with span / 10^e > 2, else 10^-3.
  static double TickStep(double span);

  const std::map<double, std::vector<Point>>& GetRows() const { return rows_; }
  int GetPointCount() const { return pointCount_; }
  double GetColourScale() const { return colourScale_; }
  double GetColourOffset() const { return colourOffset_; }
  // The window last set by SetViewport.
  double GetViewLeft() const { return viewLeft_; }
  double GetViewRight() const { return viewRight_; }
  double GetViewBottom() const { return viewBottom_; }
  double GetViewTop() const { return viewTop_; }

 private:
  void UpdateRanges(double x, double z, double value);
  double RampPosition(double stored) const;

  double minX_, minZ_, minValue_;
  double maxX_, maxZ_, maxValue_;
  double spanX_ = 0.0;
  double spanZ_ = 0.0;
  double viewLeft_ = 0.0, viewRight_ = 0.0, viewBottom_ = 0.0, viewTop_ = 0.0;
  double colourScale_ = 1.0;
  double colourOffset_ = 0.0;
  double barFraction_ = 0.05;
  double labelGapFraction_ = 0.01;
  double barOffset_ = 0.0;
  int barHeight_ = 20;
  int labelGap_ = 5;
  int barOffsetUnits_ = 0;
  bool fixedBar_ = false;
  double minClamp_ = 0.01;
  double maxClamp_ = kRangeMinStart;
  int pointCount_ = 0;
  // Rows by exact depth, ascending.
  std::map<double, std::vector<Point>> rows_;
  // One key per position: the exact (x, z) pair.
  std::set<std::pair<double, double>> positions_;
  CPointer<CEnvelope2d> red_;
  CPointer<CEnvelope2d> green_;
  CPointer<CEnvelope2d> blue_;
  CPointer<CTextureFont> font_;
  bool hasFont_ = false;
  bool darkOnLight_ = false;
  bool reversed_ = false;
  bool logValues_ = true;
  GlDiagramSink glSink_;
  DiagramSink* sink_ = &glSink_;
};
