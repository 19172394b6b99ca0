// Chart panels (see chart_panel.h).
#include "gui/results/chart/chart_panel.h"

#include <wx/dcbuffer.h>
#include <wx/thread.h>

#include <cstdio>

wxChartPanel::wxChartPanel(wxWindow* parent, wxWindowID id, Chart* chart, const wxPoint& pos,
                           const wxSize& size)
    : wxWindow(parent, id, pos, size, wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE) {
  // Painted whole by the buffered paint; no erase in between, so no flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &wxChartPanel::OnPaint, this);
  Bind(wxEVT_SIZE, &wxChartPanel::OnSize, this);
  SetChart(chart);
}

wxChartPanel::~wxChartPanel() {
  // The plot stops observing its datasets as the chart goes.
  chart_.reset();
}

void wxChartPanel::SetChart(Chart* chart) {
  chart_.reset(chart);
  if (chart_) chart_->GetPlot()->SetChangeHandler([this] { ChartChanged(); });
  Refresh(false);
}

void wxChartPanel::ChartChanged() {
  // Datasets announce on the GUI thread; should one do so elsewhere, the repaint is still
  // asked for there. Refresh only marks the window, so several changes give one paint.
  if (wxThread::IsMain())
    Refresh(false);
  else
    CallAfter([this] { Refresh(false); });
}

void wxChartPanel::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxRect area(GetClientSize());
  if (chart_) {
    chart_->Draw(dc, area);
  } else {
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
  }
}

void wxChartPanel::OnSize(wxSizeEvent& event) {
  Refresh(false);
  event.Skip();
}

wxKeyEventChartPanel::wxKeyEventChartPanel(wxWindow* parent, wxWindowID id, Chart* chart,
                                           const wxPoint& pos, const wxSize& size)
    : wxChartPanel(parent, id, chart, pos, size) {
  Bind(wxEVT_KEY_DOWN, &wxKeyEventChartPanel::OnKeyDown, this);
  Bind(wxEVT_SET_FOCUS, &wxKeyEventChartPanel::OnSetFocus, this);
}

void wxKeyEventChartPanel::OnKeyDown(wxKeyEvent& event) { PassKeyToParent(this, event); }

void wxKeyEventChartPanel::OnSetFocus(wxFocusEvent& event) {
  std::printf("wxChartPanel::OnSetFocus\n");
  std::fflush(stdout);
  event.Skip();
}
