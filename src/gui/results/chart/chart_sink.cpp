// The device-context sink (see chart_sink.h).
#include "gui/results/chart/chart_sink.h"

#include "gui/results/chart/symbol.h"

DcChartSink::DcChartSink(wxDC& dc, const wxRect& clip) : dc_(dc) {
  // Symbols at the edge of the data area may stick out by half their size; the clip
  // keeps them off the axes' labels.
  dc_.SetClippingRegion(clip);
}

DcChartSink::~DcChartSink() { dc_.DestroyClippingRegion(); }

void DcChartSink::DrawLine(const wxPen& pen, const wxPoint& from, const wxPoint& to) {
  dc_.SetPen(pen);
  dc_.DrawLine(from, to);
}

void DcChartSink::DrawSymbol(const Symbol& symbol, const wxPoint& at, const wxColour& colour) {
  symbol.Draw(dc_, at, colour);
}
