// The XY plot: datasets drawn by their renderers against a vertical and a horizontal axis,
// the axes' bounds taken from the datasets at every draw. It holds a reference on each
// dataset and observes it; a change is handed to the change handler (the chart panel's
// repaint). Without any point to draw it shows its no-data text instead.
#pragma once

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "gui/results/chart/axis.h"
#include "gui/results/chart/xy_line_renderer.h"
#include "store/chart_dataset.h"

class ChartSink;

class XYPlot : public DatasetObserver {
 public:
  XYPlot();
  virtual ~XYPlot();
  XYPlot(const XYPlot&) = delete;
  XYPlot& operator=(const XYPlot&) = delete;

  // Takes a reference on the dataset and observes it.
  void AddDataset(XYDataset* dataset);
  // The renderer that draws the dataset (owned); a dataset without one gets a plain line
  // renderer with symbols.
  void SetRenderer(XYDataset* dataset, XYLineRenderer* renderer);
  XYLineRenderer* GetRenderer(XYDataset* dataset) const;
  // Owned; counted among the vertical or the horizontal axes by its location.
  void AddAxis(Axis* axis);
  void LinkDataVerticalAxis(size_t datasetIndex, size_t verticalAxisIndex);
  void LinkDataHorizontalAxis(size_t datasetIndex, size_t horizontalAxisIndex);
  // Adds all three and links the dataset's y to the vertical and its x to the horizontal
  // axis.
  void AddObjects(XYDataset* dataset, Axis* verticalAxis, Axis* horizontalAxis);

  void SetNoDataText(const wxString& text) { noDataText_ = text; }
  const wxString& GetNoDataText() const { return noDataText_; }
  // Whether any series of any dataset holds a point.
  bool HasData() const;

  // Called on every change of a dataset, on the thread that announced it.
  void SetChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }
  void DatasetChanged(XYDataset* dataset) override;

  // Draws axes and data, or the no-data text, into rect.
  void Draw(wxDC& dc, const wxRect& rect);
  // The first vertical (or horizontal) axis is index 0; null past the last.
  const Axis* GetAxis(bool vertical, size_t index) const;
  // The data area of the last draw.
  const wxRect& GetDataArea() const { return dataArea_; }

 private:
  struct Entry {
    XYDataset* dataset;
    size_t verticalAxis = 0;
    size_t horizontalAxis = 0;
  };
  // Bounds and ticks of every axis; the dc measures the tick labels.
  void UpdateAxes(wxDC& dc, const wxSize& lengthsPx);

  std::vector<Entry> datasets_;
  std::vector<std::unique_ptr<Axis>> verticalAxes_;
  std::vector<std::unique_ptr<Axis>> horizontalAxes_;
  std::map<const XYDataset*, std::unique_ptr<XYLineRenderer>> renderers_;
  XYLineRenderer defaultRenderer_;
  wxString noDataText_;
  wxFont noDataFont_;  // made once, see Axis
  std::function<void()> changeHandler_;
  wxRect dataArea_;
};
