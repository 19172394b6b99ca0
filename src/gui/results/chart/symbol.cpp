// Triangle and cross symbols (see symbol.h).
#include "gui/results/chart/symbol.h"

#include <wx/brush.h>
#include <wx/pen.h>

void TriangleSymbol::Draw(wxDC& dc, const wxPoint& at, const wxColour& colour) const {
  const int half = sizePx_ / 2;
  const wxPoint corners[3] = {wxPoint(at.x, at.y - half), wxPoint(at.x + half, at.y + half),
                              wxPoint(at.x - half, at.y + half)};
  dc.SetPen(wxPen(colour));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawPolygon(3, corners);
}

void CrossSymbol::Draw(wxDC& dc, const wxPoint& at, const wxColour& colour) const {
  const int half = sizePx_ / 2;
  dc.SetPen(wxPen(colour));
  // A line's last pixel is not drawn: each stroke ends one pixel beyond the corner.
  dc.DrawLine(at.x - half, at.y - half, at.x + half + 1, at.y + half + 1);
  dc.DrawLine(at.x - half, at.y + half, at.x + half + 1, at.y - half - 1);
}
