// Line renderers (see xy_line_renderer.h).
#include "gui/results/chart/xy_line_renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/results/chart/axis.h"
#include "gui/results/chart/chart_sink.h"
#include "store/chart_dataset.h"

namespace {

// Size of every symbol, in pixels.
constexpr int kSymbolSizePx = 9;

// Colours of the series that were given none, in turn.
const wxColour kDefaultColours[] = {
    wxColour(255, 0, 0),   wxColour(0, 0, 255),   wxColour(0, 128, 0), wxColour(255, 0, 255),
    wxColour(0, 128, 128), wxColour(255, 128, 0), wxColour(0, 0, 0),
};

// Rounds to the nearest pixel with halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3; a
// plain cast would move negative coordinates toward zero instead.
wxPoint Round(double gx, double gy) {
  return wxPoint(static_cast<int>(std::lround(gx)), static_cast<int>(std::lround(gy)));
}

}  // namespace

// Example: the segment (-5, 5)-(15, 5) against [0, 10] x [0, 10] has dx 20 and dy 0. The left edge
// gives r = -5 / -20 = 0.25, which raises t0. The right edge gives r = 15 / 20 = 0.75, which
// lowers t1. Both y edges have p 0 and q 5, so they are passed over. The result is (0, 5)-(10, 5).
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double left, double top,
                 double right, double bottom) {
  // Liang-Barsky: the segment is x0 + t dx for t in [0, 1]; each edge narrows t. An edge the
  // segment runs parallel to (p 0) only decides whether it lies on the inner side.
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  // Edges in the order left, right, top, bottom. Where p is negative the line enters through that
  // edge as t grows; where it is positive it leaves.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
  double t0 = 0.0;
  double t1 = 1.0;
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    // The t at which the line crosses this edge.
    const double r = q[i] / p[i];
    if (p[i] < 0.0) {
      // An entry later than the current exit leaves no visible interval.
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      // An exit earlier than the current entry likewise leaves nothing to draw.
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  // The start is copied first because cutting the near end overwrites x0 and y0, and cutting the
  // far end still needs the uncut start.
  const double sx = x0;
  const double sy = y0;
  // The ends that need no cut keep their exact values.
  if (t0 > 0.0) x0 = sx + t0 * dx, y0 = sy + t0 * dy;
  if (t1 < 1.0) x1 = sx + t1 * dx, y1 = sy + t1 * dy;
  return true;
}

XYLineRenderer::XYLineRenderer(bool drawSymbols, bool drawLines, int defaultWidth,
                               wxPenStyle defaultStyle)
    : drawSymbols_(drawSymbols),
      drawLines_(drawLines),
      defaultWidth_(defaultWidth),
      defaultStyle_(defaultStyle),
      defaultTriangle_(kSymbolSizePx),
      defaultCross_(kSymbolSizePx) {}

// Replaces any earlier colour for the series; a stored colour wins over the default cycle in
// GetSerieColour.
void XYLineRenderer::SetSerieColour(size_t serie, const wxColour& colour) {
  colours_[serie] = colour;
}

wxColour XYLineRenderer::GetSerieColour(size_t serie) const {
  const auto it = colours_.find(serie);
  if (it != colours_.end()) return it->second;
  // Series without a colour of their own cycle through the seven defaults. For example, series 9
  // gets index 9 % 7 = 2, the entry (0, 128, 0).
  return kDefaultColours[serie % (sizeof kDefaultColours / sizeof kDefaultColours[0])];
}

wxPen XYLineRenderer::GetSeriePen(size_t serie) const {
  return wxPen(GetSerieColour(serie), defaultWidth_, defaultStyle_);
}

const Symbol* XYLineRenderer::GetSerieSymbol(size_t serie) const {
  // Even series get the triangle and odd series the cross; both point into this renderer and live
  // as long as it does.
  if (serie % 2 == 0) return &defaultTriangle_;
  return &defaultCross_;
}

bool XYLineRenderer::ToPixels(const wxRect& rect, const Axis& horizontal, const Axis& vertical,
                              double x, double y, double& gx, double& gy) {
  // A value is checked before it is mapped, so one the axis cannot place never reaches
  // ToGraphicsExact. The isfinite test still rejects mappings that come out infinite or NaN.
  if (!horizontal.IsValidValue(x) || !vertical.IsValidValue(y)) return false;
  gx = horizontal.ToGraphicsExact(rect.x, rect.width, x);
  gy = vertical.ToGraphicsExact(rect.y, rect.height, y);
  return std::isfinite(gx) && std::isfinite(gy);
}

// Unlike ToPixels, this also asks each axis whether the value lies within its shown range. Symbols
// therefore appear only inside the bounds, while segments may start outside them and be clipped.
bool XYLineRenderer::IsVisible(const Axis& horizontal, const Axis& vertical, double x, double y) {
  return horizontal.IsValidValue(x) && vertical.IsValidValue(y) && horizontal.IsVisible(x) &&
         vertical.IsVisible(y);
}

bool XYLineRenderer::ClipToAxes(const wxRect& rect, const Axis& horizontal, const Axis& vertical,
                                double x0, double y0, double x1, double y1, wxPoint& from,
                                wxPoint& to) {
  double gx0, gy0, gx1, gy1;
  if (!ToPixels(rect, horizontal, vertical, x0, y0, gx0, gy0) ||
      !ToPixels(rect, horizontal, vertical, x1, y1, gx1, gy1))
    return false;
  // Clipped in pixels, where the drawn segment is straight on any kind of axis.
  const double ax = horizontal.ToGraphicsExact(rect.x, rect.width, horizontal.GetMinValue());
  const double bx = horizontal.ToGraphicsExact(rect.x, rect.width, horizontal.GetMaxValue());
  const double ay = vertical.ToGraphicsExact(rect.y, rect.height, vertical.GetMinValue());
  const double by = vertical.ToGraphicsExact(rect.y, rect.height, vertical.GetMaxValue());
  if (!ClipSegment(gx0, gy0, gx1, gy1, std::min(ax, bx), std::min(ay, by), std::max(ax, bx),
                   std::max(ay, by)))
    return false;
  // Rounding comes only after clipping, so the cut ends stay exact until this last step.
  from = Round(gx0, gy0);
  to = Round(gx1, gy1);
  return true;
}

void XYLineRenderer::Draw(ChartSink& sink, const wxRect& rect, const Axis& horizontal,
                          const Axis& vertical, const XYDataset& dataset) const {
  for (unsigned serie = 0; serie < dataset.GetSerieCount(); ++serie) {
    const wxPen pen = GetSeriePen(serie);
    const wxColour colour = GetSerieColour(serie);
    const Symbol* symbol = GetSerieSymbol(serie);
    // previousValid and px, py carry the last point into the next iteration. A segment needs both
    // of its ends valid, so an invalid point splits the line rather than being bridged.
    bool previousValid = false;
    double px = 0.0, py = 0.0;
    const unsigned count = dataset.GetCount(serie);
    for (unsigned index = 0; index < count; ++index) {
      const double x = dataset.GetX(index, serie);
      const double y = dataset.GetY(index, serie);
      const bool valid = horizontal.IsValidValue(x) && vertical.IsValidValue(y);
      wxPoint from, to;
      if (drawLines_ && valid && previousValid &&
          ClipToAxes(rect, horizontal, vertical, px, py, x, y, from, to))
        sink.DrawLine(pen, from, to);
      double gx, gy;
      if (drawSymbols_ && symbol != nullptr && IsVisible(horizontal, vertical, x, y) &&
          ToPixels(rect, horizontal, vertical, x, y, gx, gy))
        sink.DrawSymbol(*symbol, Round(gx, gy), colour);
      // Updated for invalid points too, so the point after one starts no segment from it.
      previousValid = valid;
      px = x, py = y;
    }
  }
}

// Symbols and lines both on, width 1, solid; these own cross and triangle are the ones its
// GetSerieSymbol hands out, not the base's.
MyXYLineRenderer::MyXYLineRenderer()
    : XYLineRenderer(true, true, 1, wxPENSTYLE_SOLID),
      cross_(kSymbolSizePx),
      triangle_(kSymbolSizePx) {}

// Every series is opaque red; colours stored with SetSerieColour are never consulted here.
wxColour MyXYLineRenderer::GetSerieColour(size_t) const { return wxColour(255, 0, 0, 255); }

const Symbol* MyXYLineRenderer::GetSerieSymbol(size_t serie) const {
  if (serie % 2 == 0) return &triangle_;
  return &cross_;
}

void MyXYLineRenderer::Draw(ChartSink& sink, const wxRect& rect, const Axis& horizontal,
                            const Axis& vertical, const XYDataset& dataset) const {
  // One pen for all series, built from series 0, and so red at the default width and style.
  const wxPen linePen = GetSeriePen(0);
  for (unsigned serie = 0; serie < dataset.GetSerieCount(); ++serie) {
    const unsigned count = dataset.GetCount(serie);
    const wxColour colour = GetSerieColour(serie);
    const Symbol& symbol = *GetSerieSymbol(serie);
    // The values are copied once because both passes read each point.
    std::vector<double> xs(count), ys(count);
    for (unsigned index = 0; index < count; ++index) {
      xs[index] = dataset.GetX(index, serie);
      ys[index] = dataset.GetY(index, serie);
    }
    auto valid = [&](unsigned i) {
      return horizontal.IsValidValue(xs[i]) && vertical.IsValidValue(ys[i]);
    };
    // A point that ends no segment (alone in its series, or between left-out points)
    // still shows its symbol.
    std::vector<bool> endsSegment(count, false);
    // Each adjacent valid pair marks both points before clipping, so a pair clipped away entirely
    // also gives those points no lone symbol later. Symbols of a drawn segment sit at its clipped
    // ends, which may lie on the data area's edge rather than at the data point. A point shared by
    // two segments gets its symbol twice.
    for (unsigned index = 0; index + 1 < count; ++index) {
      if (!valid(index) || !valid(index + 1)) continue;
      endsSegment[index] = endsSegment[index + 1] = true;
      wxPoint from, to;
      if (!ClipToAxes(rect, horizontal, vertical, xs[index], ys[index], xs[index + 1],
                      ys[index + 1], from, to))
        continue;
      sink.DrawLine(linePen, from, to);
      sink.DrawSymbol(symbol, from, colour);
      sink.DrawSymbol(symbol, to, colour);
    }
    // The second pass shows only points with no valid neighbour, and only if they lie within both
    // axes' bounds.
    for (unsigned index = 0; index < count; ++index) {
      double gx, gy;
      if (!endsSegment[index] && IsVisible(horizontal, vertical, xs[index], ys[index]) &&
          ToPixels(rect, horizontal, vertical, xs[index], ys[index], gx, gy))
        sink.DrawSymbol(symbol, Round(gx, gy), colour);
    }
  }
}
