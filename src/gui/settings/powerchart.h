// The battery-voltage chart: the external power voltage recorded with the open project's
// measures over the last five months, one point per 15-minute period that has measures,
// oldest first. The periods are counted, not timed: gaps between them do not show. Reloaded
// at every activation; before the first reload it shows four placeholder points.
#pragma once

#include <wx/colour.h>

#include "gui/framework/page.h"

class Chart;
class XYDynamicDataset;
class XYDynamicSerie;
class wxKeyEventChartPanel;

constexpr int kPowerChartPageId = 7063;

class PowerChart : public ZulPage {
 public:
  PowerChart(wxWindow* parent, bool flag);

  // Builds the chart on the first call; later calls return the same panel.
  wxWindow* CreateContent() override;
  void OnActivate() override;
  void OnDeactivate() override;
  // Reads the averages anew from the open project; without one the points stay.
  void Reload();

  wxKeyEventChartPanel* GetChartPanel() const { return chartPanel_; }
  Chart* GetChart() const { return chart_; }
  XYDynamicSerie* GetSerie() const { return serie_; }

 private:
  void OnKeyDown(wxKeyEvent& event);
  void OnSetFocus(wxFocusEvent& event);

  wxKeyEventChartPanel* chartPanel_ = nullptr;
  Chart* chart_ = nullptr;               // owned by the panel
  XYDynamicSerie* serie_ = nullptr;      // owned by the dataset
  XYDynamicDataset* dataset_ = nullptr;  // held by the chart's plot
  wxColour lineColour_{255, 0, 0, 255};
};
