// The XY plot (see xy_plot.h).
#include "gui/results/chart/xy_plot.h"

#include <algorithm>

#include "gui/framework/fonts.h"
#include "gui/results/chart/chart_sink.h"

namespace {

// Room right of and above the data area for the half of a tick label that sticks out.
constexpr int kOuterPaddingPx = 12;
// Symbols at the data area's edge are drawn whole: the clip reaches this far beyond it.
constexpr int kSymbolOverhangPx = 5;

}  // namespace

// The default renderer draws both symbols and lines. The no-data font is built once here instead
// of at every draw.
XYPlot::XYPlot() : defaultRenderer_(true, true), noDataFont_(GuiFont(kTextFontPx)) {}

// Each dataset stops being observed before its reference is released, so it sends no change notice
// to a plot that no longer exists.
XYPlot::~XYPlot() {
  for (Entry& entry : datasets_) {
    entry.dataset->RemoveObserver(this);
    entry.dataset->Release();
  }
}

// The new entry links to axis 0 in both directions until a Link call changes it.
void XYPlot::AddDataset(XYDataset* dataset) {
  dataset->AddRef();
  dataset->AddObserver(this);
  datasets_.push_back({dataset});
}

void XYPlot::SetRenderer(XYDataset* dataset, XYLineRenderer* renderer) {
  // reset deletes any renderer the dataset had before. Passing null leaves the entry empty, so
  // Draw falls back to the default renderer.
  renderers_[dataset].reset(renderer);
}

XYLineRenderer* XYPlot::GetRenderer(XYDataset* dataset) const {
  const auto it = renderers_.find(dataset);
  return it != renderers_.end() ? it->second.get() : nullptr;
}

void XYPlot::AddAxis(Axis* axis) {
  (axis->IsVertical() ? verticalAxes_ : horizontalAxes_).emplace_back(axis);
}

void XYPlot::LinkDataVerticalAxis(size_t datasetIndex, size_t verticalAxisIndex) {
  // A dataset index past the last is ignored. An axis index past the last is stored as it is, and
  // Draw then skips the dataset because GetAxis returns null.
  if (datasetIndex < datasets_.size()) datasets_[datasetIndex].verticalAxis = verticalAxisIndex;
}

void XYPlot::LinkDataHorizontalAxis(size_t datasetIndex, size_t horizontalAxisIndex) {
  if (datasetIndex < datasets_.size()) datasets_[datasetIndex].horizontalAxis = horizontalAxisIndex;
}

void XYPlot::AddObjects(XYDataset* dataset, Axis* verticalAxis, Axis* horizontalAxis) {
  AddDataset(dataset);
  // The sizes are read before the axes are added, so they are the new axes' indices: with one
  // vertical axis already present, the new one gets index 1.
  const size_t vertical = verticalAxes_.size();
  const size_t horizontal = horizontalAxes_.size();
  AddAxis(verticalAxis);
  AddAxis(horizontalAxis);
  LinkDataVerticalAxis(datasets_.size() - 1, vertical);
  LinkDataHorizontalAxis(datasets_.size() - 1, horizontal);
}

bool XYPlot::HasData() const {
  for (const Entry& entry : datasets_) {
    const unsigned series = entry.dataset->GetSerieCount();
    for (unsigned serie = 0; serie < series; ++serie)
      if (entry.dataset->GetCount(serie) > 0) return true;
  }
  return false;
}

void XYPlot::DatasetChanged(XYDataset*) {
  if (changeHandler_) changeHandler_();
}

const Axis* XYPlot::GetAxis(bool vertical, size_t index) const {
  const auto& axes = vertical ? verticalAxes_ : horizontalAxes_;
  return index < axes.size() ? axes[index].get() : nullptr;
}

void XYPlot::UpdateAxes(wxDC& dc, const wxSize& lengthsPx) {
  // Each axis takes its bounds only from the datasets linked to it. It then fits its ticks to its
  // pixel length: the height for vertical axes, the width for horizontal ones.
  for (bool vertical : {true, false}) {
    auto& axes = vertical ? verticalAxes_ : horizontalAxes_;
    for (size_t index = 0; index < axes.size(); ++index) {
      std::vector<const XYDataset*> linked;
      for (const Entry& entry : datasets_)
        if ((vertical ? entry.verticalAxis : entry.horizontalAxis) == index)
          linked.push_back(entry.dataset);
      axes[index]->UpdateBounds(linked);
      axes[index]->FitTicks(dc, vertical ? lengthsPx.y : lengthsPx.x);
    }
  }
}

void XYPlot::Draw(wxDC& dc, const wxRect& rect) {
  dataArea_ = rect;
  // With no point anywhere, the text is centred and dataArea_ stays the whole rectangle.
  if (!HasData()) {
    dc.SetFont(noDataFont_);
    dc.SetTextForeground(*wxBLACK);
    const wxSize size = dc.GetTextExtent(noDataText_);
    dc.DrawText(noDataText_, rect.x + (rect.width - size.x) / 2,
                rect.y + (rect.height - size.y) / 2);
    return;
  }
  // The ticks depend on the axes' lengths and the lengths on the labels' room: a first
  // pass on the whole rectangle, a second on the data area.
  UpdateAxes(dc, rect.GetSize());
  int left = 0;
  int bottom = 0;
  // The left margin is the widest vertical axis's extent and the bottom margin the tallest
  // horizontal one's. Example: a 400 x 300 rect with extents 50 and 30 gives a data area at (x +
  // 50, y + 12) of 338 x 258. The max(0, ...) keeps a rectangle too small for its labels from
  // going negative.
  for (const auto& axis : verticalAxes_) left = std::max(left, axis->GetExtent(dc));
  for (const auto& axis : horizontalAxes_) bottom = std::max(bottom, axis->GetExtent(dc));
  dataArea_ = wxRect(rect.x + left, rect.y + kOuterPaddingPx,
                     std::max(0, rect.width - left - kOuterPaddingPx),
                     std::max(0, rect.height - bottom - kOuterPaddingPx));
  UpdateAxes(dc, dataArea_.GetSize());
  for (const auto& axis : verticalAxes_) axis->Draw(dc, dataArea_);
  for (const auto& axis : horizontalAxes_) axis->Draw(dc, dataArea_);

  // The sink's clip reaches past the data area, so symbols on its edge are drawn whole, while
  // segments were already clipped to the area itself.
  DcChartSink sink(dc, wxRect(dataArea_).Inflate(kSymbolOverhangPx));
  for (const Entry& entry : datasets_) {
    const Axis* vertical = GetAxis(true, entry.verticalAxis);
    const Axis* horizontal = GetAxis(false, entry.horizontalAxis);
    // A dataset linked to an axis that does not exist is not drawn.
    if (vertical == nullptr || horizontal == nullptr) continue;
    const XYLineRenderer* renderer = GetRenderer(entry.dataset);
    (renderer != nullptr ? renderer : &defaultRenderer_)
        ->Draw(sink, dataArea_, *horizontal, *vertical, *entry.dataset);
  }
}
