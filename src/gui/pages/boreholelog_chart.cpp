// The borehole-log chart page (see boreholelog_chart.h).
#include "gui/pages/boreholelog_chart.h"

#include <wx/artprov.h>

#include "gui/framework/instrument_session.h"
#include "gui/results/chart/axis.h"
#include "gui/results/chart/chart.h"
#include "gui/results/chart/chart_panel.h"
#include "gui/results/chart/xy_line_renderer.h"
#include "gui/results/chart/xy_plot.h"
#include "gui/results/chart_page.h"
#include "store/chart_dataset.h"

namespace {

constexpr int kBoreholeChartTitleText = 13;  // "Borehole Log Curve"
constexpr int kAxisMarginPx = 5;
constexpr int kChartMarginPx = 20;
// The panel's first size; the page's layout gives it the room of the page.
const wxSize kInitialPanelSize(20, 20);

// Looks up a bitmap by its art id under the wxART_OTHER client; it supplies the main-menu and tab
// icons passed to ZulPage.
wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

}  // namespace

BoreholeLogChartPage::BoreholeLogChartPage(wxWindow* parent, bool flag)
    : ZulPage(parent, kBoreholeLogChartPageId, kBoreholeChartTitleText,
              Art("zulART_MAIN_MENU_BOREHOLELOG_CHART"), Art("zulART_TAB_ICONS_BOREHOLELOG_CHART"),
              flag) {
  BuildPage(true);
}

wxWindow* BoreholeLogChartPage::CreateContent() {
  // The plot, both axes, the renderer and the chart all belong to the first panel; building again
  // would make a second panel and chart for the same dataset.
  if (chartPanel_ != nullptr) return chartPanel_;
  auto* plot = new XYPlot;
  XYDataset* dataset = GetSession().BoreholeLogDataset();
  plot->SetRenderer(dataset, new XYLineRenderer(true, true, 1, wxPENSTYLE_SOLID));

  auto* depth = new NumberAxis(AXIS_LEFT);
  depth->SetTickFormat("%.1f");
  depth->SetTitle("Probe depth[m]");
  auto* value = new NumberAxis(AXIS_BOTTOM);
  value->SetMargins(kAxisMarginPx, kAxisMarginPx);
  value->SetTitle(wxString::FromUTF8("App. ρ [Ωm]"));
  // Ties the dataset to the depth axis on the left and the value axis at the bottom, so depth is
  // read vertically.
  plot->AddObjects(dataset, depth, value);
  plot->SetNoDataText("No data");

  chart_ = new Chart(plot, "Borehole data");
  chart_->SetMargin(kChartMarginPx);
  chartPanel_ =
      new wxKeyEventChartPanel(this, wxID_ANY, chart_, wxDefaultPosition, kInitialPanelSize);
  return chartPanel_;
}

void BoreholeLogChartPage::OnActivate() {
  // secondFlag_ stays true from the first activation on, which is what WasActivated reports;
  // active_ is cleared again only by OnDeactivate.
  secondFlag_ = true;
  active_ = true;
  // Refresh(true) erases the background before repainting; the posted change then asks for the
  // chart to be redrawn with current data.
  Refresh(true);
  PostChartDataChanged();
}

void BoreholeLogChartPage::OnDeactivate() { active_ = false; }
