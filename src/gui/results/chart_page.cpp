// The sounding-curve page (see chart_page.h).
#include "gui/results/chart_page.h"

#include <wx/artprov.h>

#include "core/message.h"
#include "core/ui_message_server.h"
#include "gui/framework/instrument_session.h"
#include "gui/results/chart/chart.h"
#include "gui/results/chart/chart_panel.h"
#include "gui/results/chart/log_axis.h"
#include "gui/results/chart/xy_line_renderer.h"
#include "gui/results/chart/xy_plot.h"

namespace {

constexpr int kVesTitleText = 22;  // "VES curve"
constexpr int kAxisMarginPx = 5;
constexpr int kChartMarginPx = 20;
// The panel's first size; the page's layout gives it the room of the page.
const wxSize kInitialPanelSize(20, 20);

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

}  // namespace

// Allocates a fresh message on each call and hands it to PostToUI.
void PostChartDataChanged() { PostToUI(new Message(MSG_DATA_CHANGED, 0, 0)); }

ChartPage::ChartPage(wxWindow* parent, bool flag)
    : ZulPage(parent, kChartPageId, kVesTitleText, Art("zulART_MAIN_MENU_RES_VES"),
              Art("zulART_TAB_ICONS_RES_VES"), flag) {
  Bind(wxEVT_KEY_DOWN, &ChartPage::OnKeyDown, this);
  Bind(wxEVT_SET_FOCUS, &ChartPage::OnSetFocus, this);
  BuildPage(true);
}

wxWindow* ChartPage::CreateContent() {
  // Returning the existing panel keeps later calls from building a second plot and chart.
  if (chartPanel_ != nullptr) return chartPanel_;
  auto* plot = new XYPlot;
  // Without a sounding dataset the plot gets only the two axes and shows its no-data text.
  XYDataset* dataset = GetSession().SoundingCurveDataset();
  if (dataset != nullptr) plot->SetRenderer(dataset, new MyXYLineRenderer);

  // The depth axis sits on the left and is reversed, so larger depths lie lower. The resistivity
  // axis sits at the bottom and is not reversed.
  auto* depth = new RevLogarithmicNumberAxis(AXIS_LEFT, true);
  depth->EnableLongLabelExponent(true);
  depth->SetTickFormat("%.2g");
  depth->SetTitle("Pseudo focus depth[m]");
  auto* resistivity = new RevLogarithmicNumberAxis(AXIS_BOTTOM, false);
  resistivity->EnableLongLabelExponent(true);
  resistivity->SetMargins(kAxisMarginPx, kAxisMarginPx);
  resistivity->SetTitle(wxString::FromUTF8("App. ρ [Ωm]"));
  if (dataset != nullptr) {
    // Links the dataset's y to depth and its x to resistivity.
    plot->AddObjects(dataset, depth, resistivity);
  } else {
    // No dataset to view (no store behind the session): the axes over "No data".
    plot->AddAxis(depth);
    plot->AddAxis(resistivity);
  }
  plot->SetNoDataText("No data");

  chart_ = new Chart(plot, wxEmptyString);
  chart_->SetMargin(kChartMarginPx);
  chartPanel_ =
      new wxKeyEventChartPanel(this, wxID_ANY, chart_, wxDefaultPosition, kInitialPanelSize);
  return chartPanel_;
}

void ChartPage::OnActivate() {
  active_ = true;
  if (chartPanel_ != nullptr) chartPanel_->SetFocus();
  // Every activation posts the data-changed message, so the chart is redrawn with the data as they
  // are when the page is shown.
  PostChartDataChanged();
}

void ChartPage::OnDeactivate() { active_ = false; }

// Focus that reaches the page is passed on to the panel, so keys go to the chart. Before the panel
// exists, the event is skipped and gets its default handling.
void ChartPage::OnSetFocus(wxFocusEvent& event) {
  if (chartPanel_ != nullptr)
    chartPanel_->SetFocus();
  else
    event.Skip();
}

void ChartPage::OnKeyDown(wxKeyEvent& event) { PassKeyToParent(this, event); }
