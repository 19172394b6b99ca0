// The sounding-curve page: apparent resistivity on a logarithmic horizontal axis against the
// pseudo focus depth on a logarithmic vertical axis that runs downwards, drawn from the data
// manager's sounding dataset. Each activation asks the main frame for a redraw with the
// current data (message 36); keys pressed on the chart reach the page and its parent.
#pragma once

#include "gui/framework/page.h"

class Chart;
class wxKeyEventChartPanel;

constexpr int kChartPageId = 7041;

class ChartPage : public ZulPage {
 public:
  ChartPage(wxWindow* parent, bool flag);

  // Builds the chart on the first call; later calls return the same panel.
  wxWindow* CreateContent() override;
  void OnActivate() override;
  void OnDeactivate() override;

  wxKeyEventChartPanel* GetChartPanel() const { return chartPanel_; }
  Chart* GetChart() const { return chart_; }

 private:
  void OnKeyDown(wxKeyEvent& event);
  void OnSetFocus(wxFocusEvent& event);

  wxKeyEventChartPanel* chartPanel_ = nullptr;
  Chart* chart_ = nullptr;  // owned by the panel
};

// Posts the data-changed message that has the main frame tell the current chart dataset's
// charts to redraw.
void PostChartDataChanged();
