// Axes of an XY plot: the bounds of the datasets linked to them, the mapping between data
// values and pixels with the axis's margins, the ticks and their labels, and their drawing
// beside the data area. The number axis is linear with ticks in 1-2-5 steps, each labelled
// with the decimals of its step. Bounds that could not be drawn (none, not finite, empty) are
// replaced by a default range, so no pixel position is ever computed from a zero or infinite
// span.
#pragma once

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/object.h>
#include <wx/string.h>

#include <vector>

class XYDataset;

enum AxisLocation { AXIS_LEFT, AXIS_BOTTOM };

// Pixel position of a value on a span [lo, hi] drawn over gRange pixels from minCoord:
// left to right, or bottom to top when upwards is set. A span of no width maps to its middle.
double ScaleToGraphics(int minCoord, int gRange, double lo, double hi, bool upwards, double value);
// The inverse of ScaleToGraphics.
double ScaleToData(int minCoord, int gRange, double lo, double hi, bool upwards, double g);

class Axis : public wxObject {
 public:
  explicit Axis(AxisLocation location);
  ~Axis() override = default;

  AxisLocation GetLocation() const { return location_; }
  bool IsVertical() const { return location_ == AXIS_LEFT; }

  void SetTitle(const wxString& title) { title_ = title; }
  const wxString& GetTitle() const { return title_; }
  // Pixels kept free at the low and the high end of the value range.
  void SetMargins(int minPx, int maxPx);

  // The bounds: the smallest GetMinValue and the largest GetMaxValue of the datasets along
  // this axis (their y for a vertical axis).
  void UpdateBounds(const std::vector<const XYDataset*>& datasets);
  void SetBounds(double minValue, double maxValue);
  double GetMinValue() const { return min_; }
  double GetMaxValue() const { return max_; }

  // Whether the value has a place on this axis at all (a logarithmic one takes no value at or
  // below 0); the others are never drawn.
  virtual bool IsValidValue(double value) const;
  // Within the bounds.
  bool IsVisible(double value) const { return value >= min_ && value <= max_; }
  // The nearer bound of a value outside them; the value itself inside.
  double BoundValue(double value) const;

  // Pixel position of a value over gRange pixels from minCoord, margins included.
  virtual double ToGraphicsExact(int minCoord, int gRange, double value) const;
  int ToGraphics(int minCoord, int gRange, double value) const;
  virtual double ToData(int minCoord, int gRange, int g) const;

  // Ticks for an axis of the given length in pixels.
  virtual void UpdateTicks(int lengthPx) = 0;
  // The same ticks, made coarser while their labels, as the dc writes them, would run into
  // each other along the axis.
  void FitTicks(wxDC& dc, int lengthPx);
  size_t GetLabelCount() const { return ticks_.size(); }
  double GetValue(size_t step) const { return ticks_.at(step); }
  virtual void GetLabel(size_t step, wxString& label) const = 0;

  // Room the axis takes beside the data area: its width for a vertical axis, else height.
  int GetExtent(wxDC& dc) const;
  // Draws ticks, labels and title along the data area's edge.
  void Draw(wxDC& dc, const wxRect& dataArea) const;

 protected:
  // Replaces bounds that cannot be drawn; the number axis's default is [0, 1].
  virtual void FixBounds(double& minValue, double& maxValue) const;
  // Goes on to the next coarser ticks; false, with the ticks unchanged, when there are none.
  virtual bool CoarserTicks() { return false; }
  // Whether two neighbouring labels, written with the dc's font, would touch.
  bool LabelsOverlap(wxDC& dc, int lengthPx) const;
  // The coordinate span after the margins.
  int InnerStart(int minCoord) const { return minCoord + marginMin_; }
  int InnerRange(int gRange) const;

  AxisLocation location_;
  // Made once: creating a font costs more than drawing the whole chart.
  wxFont labelFont_;
  wxFont titleFont_;
  wxString title_;
  int marginMin_ = 0;
  int marginMax_ = 0;
  double min_ = 0.0;
  double max_ = 1.0;
  std::vector<double> ticks_;

  wxDECLARE_ABSTRACT_CLASS(Axis);
};

class NumberAxis : public Axis {
 public:
  explicit NumberAxis(AxisLocation location) : Axis(location) {}

  // printf format of a tick's value. Without one a tick is written with the decimals its
  // step needs, so that every label names its own tick.
  void SetTickFormat(const wxString& format) {
    tickFormat_ = format;
    ownFormat_ = true;
  }

  void UpdateTicks(int lengthPx) override;
  void GetLabel(size_t step, wxString& label) const override;

 protected:
  // Ticks at the multiples of the step within the bounds.
  void MakeTicks(double step);
  // The next step of 1, 2 or 5 times a power of ten, while it leaves two ticks.
  bool CoarserTicks() override;

  wxString tickFormat_ = "%g";
  bool ownFormat_ = false;
  // Distance between neighbouring ticks; 0 until there are ticks.
  double tickStep_ = 0.0;

  wxDECLARE_ABSTRACT_CLASS(NumberAxis);
};
