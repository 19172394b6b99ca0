// The window that shows a chart: painted buffered, repainted on the GUI thread whenever a
// dataset of its plot announces a change (changes announced together give one repaint).
// The keyed variant hands the keys it gets to its parent, so a page keeps its keys while
// the chart has the focus.
#pragma once

#include <wx/window.h>

#include <memory>

#include "gui/framework/key_handlers.h"
#include "gui/results/chart/chart.h"

class wxChartPanel : public wxWindow {
 public:
  // Owns the chart.
  wxChartPanel(wxWindow* parent, wxWindowID id = wxID_ANY, Chart* chart = nullptr,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
  ~wxChartPanel() override;

  // Replaces (and deletes) the chart shown.
  void SetChart(Chart* chart);
  Chart* GetChart() const { return chart_.get(); }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void ChartChanged();

  std::unique_ptr<Chart> chart_;
};

class wxKeyEventChartPanel : public wxChartPanel {
 public:
  wxKeyEventChartPanel(wxWindow* parent, wxWindowID id = wxID_ANY, Chart* chart = nullptr,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

 private:
  void OnKeyDown(wxKeyEvent& event);
  void OnSetFocus(wxFocusEvent& event);
};
