// The battery-voltage chart (see powerchart.h).
#include "gui/settings/powerchart.h"

#include <wx/artprov.h>

#include <optional>
#include <vector>

#include "gui/framework/instrument_session.h"
#include "gui/results/chart/axis.h"
#include "gui/results/chart/chart.h"
#include "gui/results/chart/chart_panel.h"
#include "gui/results/chart/dynamic_dataset.h"
#include "gui/results/chart/xy_line_renderer.h"
#include "gui/results/chart/xy_plot.h"
#include "gui/results/chart_page.h"

namespace {

constexpr int kPowerTitleText = 64;  // "Power Source"
constexpr int kChartMarginPx = 5;
const wxSize kInitialPanelSize(20, 20);

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

}  // namespace

PowerChart::PowerChart(wxWindow* parent, bool flag)
    : ZulPage(parent, kPowerChartPageId, kPowerTitleText, Art("zulART_MAIN_MENU_POWER"),
              Art("zulART_TAB_ICONS_POWER"), flag) {
  // Key presses on the page go to its parent through PassKeyToParent, and focus that lands on the
  // page is handed on to the chart panel by OnSetFocus.
  Bind(wxEVT_KEY_DOWN, &PowerChart::OnKeyDown, this);
  Bind(wxEVT_SET_FOCUS, &PowerChart::OnSetFocus, this);
  BuildPage(true);
}

wxWindow* PowerChart::CreateContent() {
  if (chartPanel_ != nullptr) return chartPanel_;
  auto* plot = new XYPlot;
  serie_ = new XYDynamicSerie;
  // These placeholder points are (1, 0.1), (2, 0.2), (3, 0.3) and (4, 0.4), and they stay until a
  // Reload that gets averages replaces them.
  for (int i = 1; i <= 4; ++i) serie_->AddXY(i, i / 10.0);
  dataset_ = new XYDynamicDataset;
  dataset_->AddSerie(serie_);

  auto* renderer = new XYLineRenderer(false, true, 1, wxPENSTYLE_SOLID);
  renderer->SetSerieColour(0, lineColour_);
  plot->SetRenderer(dataset_, renderer);

  auto* volts = new NumberAxis(AXIS_LEFT);
  volts->SetTitle("Volt [V]");
  auto* periods = new NumberAxis(AXIS_BOTTOM);
  periods->SetTitle("Time [Measures]");
  plot->AddDataset(dataset_);
  plot->AddAxis(volts);
  plot->AddAxis(periods);
  plot->SetNoDataText("No measures within timeframe");
  // Ties dataset 0 to axis 0 of each direction, which are the volts and periods axes added above.
  plot->LinkDataVerticalAxis(0, 0);
  plot->LinkDataHorizontalAxis(0, 0);

  chart_ = new Chart(plot, "Battery voltage");
  chart_->SetMargin(kChartMarginPx);
  chartPanel_ =
      new wxKeyEventChartPanel(this, wxID_ANY, chart_, wxDefaultPosition, kInitialPanelSize);
  return chartPanel_;
}

void PowerChart::OnActivate() {
  secondFlag_ = true;
  active_ = true;
  // Reloads on every activation so the chart follows measures stored while the page was hidden,
  // then gives the panel the keyboard focus.
  Reload();
  if (chartPanel_ != nullptr) chartPanel_->SetFocus();
  PostChartDataChanged();
}

void PowerChart::OnDeactivate() { active_ = false; }

void PowerChart::Reload() {
  // Before CreateContent has built the dataset there is nothing to fill.
  if (dataset_ == nullptr) return;
  const std::optional<std::vector<double>> averages = GetSession().BatteryVoltageAverages();
  if (!averages) return;
  // The clear and the refill go between BeginUpdate and EndUpdate, so the series is rebuilt as one
  // update.
  dataset_->BeginUpdate();
  serie_->Clear();
  for (size_t i = 0; i < averages->size(); ++i)
    serie_->AddXY(static_cast<double>(i), (*averages)[i]);
  dataset_->EndUpdate();
  Refresh();
  if (chartPanel_ != nullptr) chartPanel_->SetFocus();
}

void PowerChart::OnKeyDown(wxKeyEvent& event) { PassKeyToParent(this, event); }

void PowerChart::OnSetFocus(wxFocusEvent& event) {
  // Until the panel exists, Skip lets the focus event's default handling run.
  if (chartPanel_ != nullptr)
    chartPanel_->SetFocus();
  else
    event.Skip();
}
