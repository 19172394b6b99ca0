// Where a renderer's drawing goes: lines and symbols at pixel positions. The wxDC sink paints
// them; a recording sink (in the tests) keeps them, so what a renderer draws can be checked
// without reading pixels.
#pragma once

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/pen.h>

class Symbol;

class ChartSink {
 public:
  virtual ~ChartSink() = default;
  virtual void DrawLine(const wxPen& pen, const wxPoint& from, const wxPoint& to) = 0;
  virtual void DrawSymbol(const Symbol& symbol, const wxPoint& at, const wxColour& colour) = 0;
};

// Paints on a device context, clipped to the data area it was given.
class DcChartSink : public ChartSink {
 public:
  DcChartSink(wxDC& dc, const wxRect& clip);
  ~DcChartSink() override;

  void DrawLine(const wxPen& pen, const wxPoint& from, const wxPoint& to) override;
  void DrawSymbol(const Symbol& symbol, const wxPoint& at, const wxColour& colour) override;

 private:
  wxDC& dc_;
};
