// The chart (see chart.h).
#include "gui/results/chart/chart.h"

#include <wx/brush.h>

#include "gui/framework/fonts.h"

namespace {

constexpr int kTitleGapPx = 4;

}  // namespace

Chart::Chart(XYPlot* plot, const wxString& title)
    : plot_(plot), title_(title), titleFont_(GuiFont(kTextFontPx)) {}

void Chart::Draw(wxDC& dc, const wxRect& rect) {
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(rect);
  // Deflate takes the margin off every side: a 200x100 rect with the default margin of 5 leaves
  // 190x90 at (5, 5).
  wxRect inner = wxRect(rect).Deflate(marginPx_);
  if (!title_.empty()) {
    dc.SetFont(titleFont_);
    dc.SetTextForeground(*wxBLACK);
    const wxSize size = dc.GetTextExtent(title_);
    dc.DrawText(title_, inner.x + (inner.width - size.x) / 2, inner.y);
    const int used = size.y + kTitleGapPx;
    inner.y += used;
    inner.height -= used;
  }
  // A tall title or a wide margin can leave no room, and then the plot is not drawn at all.
  if (inner.width > 0 && inner.height > 0) plot_->Draw(dc, inner);
}
