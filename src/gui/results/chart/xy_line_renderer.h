// Line renderers of XY datasets: each series as segments between successive points, with a
// symbol at the points, in the series' colour. Segments are clipped to the area of the axes'
// bounds; a point that has no place on an axis (not finite, or at or below 0 on a
// logarithmic one) is left out with the segments to it, so no pixel is computed from it.
#pragma once

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/pen.h>

#include <map>
#include <memory>

#include "gui/results/chart/symbol.h"

class Axis;
class ChartSink;
class XYDataset;

// Clips the segment (x0, y0)-(x1, y1) to the rectangle [left, right] x [top, bottom]; false
// when no part of it lies inside. A segment parallel to an edge keeps its other coordinate.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double left, double top,
                 double right, double bottom);

class XYLineRenderer {
 public:
  XYLineRenderer(bool drawSymbols, bool drawLines, int defaultWidth = 1,
                 wxPenStyle defaultStyle = wxPENSTYLE_SOLID);
  virtual ~XYLineRenderer() = default;
  XYLineRenderer(const XYLineRenderer&) = delete;
  XYLineRenderer& operator=(const XYLineRenderer&) = delete;

  void SetSerieColour(size_t serie, const wxColour& colour);
  virtual wxColour GetSerieColour(size_t serie) const;
  // The series' colour at the default width and style.
  virtual wxPen GetSeriePen(size_t serie) const;
  virtual const Symbol* GetSerieSymbol(size_t serie) const;

  // Draws every series of the dataset into rect, x along the horizontal axis.
  virtual void Draw(ChartSink& sink, const wxRect& rect, const Axis& horizontal,
                    const Axis& vertical, const XYDataset& dataset) const;

 protected:
  // One point's pixel position on rect; false when it has no place on either axis.
  static bool ToPixels(const wxRect& rect, const Axis& horizontal, const Axis& vertical, double x,
                       double y, double& gx, double& gy);
  // The segment between two points, clipped to the axes' area and in pixels; false when
  // nothing of it is drawn.
  static bool ClipToAxes(const wxRect& rect, const Axis& horizontal, const Axis& vertical,
                         double x0, double y0, double x1, double y1, wxPoint& from, wxPoint& to);
  static bool IsVisible(const Axis& horizontal, const Axis& vertical, double x, double y);

  bool drawSymbols_;
  bool drawLines_;
  int defaultWidth_;
  wxPenStyle defaultStyle_;
  std::map<size_t, wxColour> colours_;
  TriangleSymbol defaultTriangle_;
  CrossSymbol defaultCross_;
};

// The sounding curve's renderer: every series in red with triangles (even series) and
// crosses (odd), all lines in series 0's pen, and a symbol at both ends of every segment.
class MyXYLineRenderer : public XYLineRenderer {
 public:
  MyXYLineRenderer();

  wxColour GetSerieColour(size_t serie) const override;
  const Symbol* GetSerieSymbol(size_t serie) const override;
  void Draw(ChartSink& sink, const wxRect& rect, const Axis& horizontal, const Axis& vertical,
            const XYDataset& dataset) const override;

 private:
  CrossSymbol cross_;
  TriangleSymbol triangle_;
};
