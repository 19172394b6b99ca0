// A chart: a titled plot inside a margin, drawn on any device context.
#pragma once

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <memory>

#include "gui/results/chart/xy_plot.h"

class Chart {
 public:
  // Owns the plot.
  Chart(XYPlot* plot, const wxString& title);

  void SetMargin(int marginPx) { marginPx_ = marginPx; }
  int GetMargin() const { return marginPx_; }
  const wxString& GetTitle() const { return title_; }
  XYPlot* GetPlot() const { return plot_.get(); }

  // White background, the title centred on top (none when empty), the plot below it.
  void Draw(wxDC& dc, const wxRect& rect);

 private:
  std::unique_ptr<XYPlot> plot_;
  wxString title_;
  wxFont titleFont_;  // made once, see Axis
  int marginPx_ = 5;
};
