// The borehole-log chart page: the measured curves of the loaded borehole task, apparent
// resistivity (or the curve's own value) on the horizontal axis against the probe depth,
// drawn from the data manager's borehole dataset. Each activation asks the main frame for a
// redraw with the current data (message 36).
#pragma once

#include "gui/framework/page.h"

class Chart;
class wxKeyEventChartPanel;

constexpr int kBoreholeLogChartPageId = 7029;

class BoreholeLogChartPage : public ZulPage {
 public:
  BoreholeLogChartPage(wxWindow* parent, bool flag);

  // Builds the chart on the first call; later calls return the same panel.
  wxWindow* CreateContent() override;
  void OnActivate() override;
  void OnDeactivate() override;

  wxKeyEventChartPanel* GetChartPanel() const { return chartPanel_; }
  Chart* GetChart() const { return chart_; }
  // Set once the page was first activated.
  bool WasActivated() const { return secondFlag_; }

 private:
  wxKeyEventChartPanel* chartPanel_ = nullptr;
  Chart* chart_ = nullptr;  // owned by the panel
};
