// The chart layer: axes (pixel mapping both ways with margins on linear, logarithmic and
// reversed axes, the number axis's and the sounding curve's tick labels, bounds that cannot
// be drawn), the line renderers through a recording sink (segments, symbols, colours,
// clipping, left-out points), and the plot and panel (no-data state, one repaint per change,
// one notification per update).
#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui_test_support.h"
#include "gui/results/chart/chart.h"
#include "gui/results/chart/chart_panel.h"
#include "gui/results/chart/chart_sink.h"
#include "gui/results/chart/dynamic_dataset.h"
#include "gui/results/chart/log_axis.h"
#include "gui/results/chart/symbol.h"
#include "gui/results/chart/xy_line_renderer.h"
#include "gui/results/chart/xy_plot.h"

namespace {

// Infinity serves both as an unbounded axis bound and as a point value that a logarithmic axis
// cannot place.
constexpr double kInf = std::numeric_limits<double>::infinity();

// What a renderer drew, in order.
class RecordingSink : public ChartSink {
 public:
  struct Line {
    wxPen pen;
    wxPoint from, to;
  };
  struct Mark {
    std::string name;
    wxPoint at;
    wxColour colour;
  };
  // Appends instead of drawing, so a test can compare what a renderer drew, where, and in which
  // call order.
  void DrawLine(const wxPen& pen, const wxPoint& from, const wxPoint& to) override {
    lines.push_back({pen, from, to});
  }
  // Keeps the symbol's name rather than the symbol, so marks compare by shape.
  void DrawSymbol(const Symbol& symbol, const wxPoint& at, const wxColour& colour) override {
    marks.push_back({symbol.GetName(), at, colour});
  }
  std::vector<Line> lines;
  std::vector<Mark> marks;
};

// A dataset of the given series, held by the caller's reference.
struct Points {
  std::vector<std::vector<std::pair<double, double>>> series;
};
// Series are added in the order given, so series i of the dataset holds points.series[i]. The
// reference taken here belongs to the caller, who must Release it.
XYDynamicDataset* MakeDataset(const Points& points) {
  auto* dataset = new XYDynamicDataset;
  // The plot test's final RefCount check of 1 counts this reference once the panel is gone.
  dataset->AddRef();
  for (const auto& serie : points.series) {
    auto* s = new XYDynamicSerie;
    for (const auto& [x, y] : serie) s->AddXY(x, y);
    dataset->AddSerie(s);
  }
  return dataset;
}

class CountingObserver : public DatasetObserver {
 public:
  // Counts change notifications, so a test can check that one change or one batched update
  // notifies exactly once.
  void DatasetChanged(XYDataset*) override { ++count; }
  int count = 0;
};

// ---------------------------------------------------------------------------------------
// Axes

std::unique_ptr<Axis> BottomNumberAxis(bool logarithmic) {
  if (logarithmic) return std::make_unique<LogarithmicNumberAxis>(AXIS_BOTTOM);
  return std::make_unique<NumberAxis>(AXIS_BOTTOM);
}

// ToGraphics rounds to a whole pixel. The check maps the value found by ToData back with
// ToGraphicsExact and requires it within one pixel of the original.
TEST(ChartAxisTest, ToDataInvertsToGraphicsWithinAPixel) {
  NumberAxis linearBottom(AXIS_BOTTOM);
  linearBottom.SetBounds(-20, 80);
  linearBottom.SetMargins(5, 5);
  NumberAxis linearLeft(AXIS_LEFT);
  linearLeft.SetBounds(0, 3);
  LogarithmicNumberAxis logBottom(AXIS_BOTTOM);
  logBottom.SetBounds(0.1, 1000);
  logBottom.SetMargins(5, 5);
  RevLogarithmicNumberAxis reversedLeft(AXIS_LEFT, true);
  reversedLeft.SetBounds(0.5, 200);
  reversedLeft.SetMargins(7, 3);
  RevLogarithmicNumberAxis plainLeft(AXIS_LEFT, false);
  plainLeft.SetBounds(1, 100);
  const struct Case {
    const char* legend;
    const Axis& axis;
    std::vector<double> values;
  } cases[] = {
      {"linear bottom with margins", linearBottom, {-20, -3.3, 0, 41, 80}},
      {"linear left", linearLeft, {0, 1.5, 3}},
      {"logarithmic bottom with margins", logBottom, {0.1, 0.37, 10, 999}},
      {"reversed logarithmic left with margins", reversedLeft, {0.5, 1, 17, 200}},
      {"logarithmic left, not reversed", plainLeft, {1, 5, 100}},
  };
  // The drawing range starts at pixel 30 and spans 400 pixels, so every mapped value must lie in
  // [30, 430].
  const int minCoord = 30;
  const int gRange = 400;
  for (const Case& c : cases) {
    for (double v : c.values) {
      SCOPED_TRACE(std::string(c.legend) + " at " + std::to_string(v));
      const int g = c.axis.ToGraphics(minCoord, gRange, v);
      const double back = c.axis.ToData(minCoord, gRange, g);
      // Back on the axis, the value found lies within a pixel of the one drawn.
      EXPECT_LE(std::fabs(c.axis.ToGraphicsExact(minCoord, gRange, back) -
                          c.axis.ToGraphicsExact(minCoord, gRange, v)),
                1.0);
      EXPECT_GE(g, minCoord);
      EXPECT_LE(g, minCoord + gRange);
    }
  }
  // Margins: the bounds land inside by the margin at either end.
  EXPECT_EQ(linearBottom.ToGraphics(minCoord, gRange, -20), minCoord + 5);
  // With margins of 5, the lower bound -20 maps to 35 and the upper bound 80 maps to 30 + 400 - 5
  // = 425.
  EXPECT_EQ(linearBottom.ToGraphics(minCoord, gRange, 80), minCoord + gRange - 5);
  // A depth axis runs downwards: larger depths lie lower; not reversed it runs upwards.
  EXPECT_GT(reversedLeft.ToGraphics(minCoord, gRange, 100),
            reversedLeft.ToGraphics(minCoord, gRange, 2));
  // On the reversed axis the lower bound sits at the top, shifted by the first margin: 0.5 maps to
  // 37.
  EXPECT_EQ(reversedLeft.ToGraphics(minCoord, gRange, 0.5), minCoord + 7);
  // Not reversed, a larger value gets a smaller pixel, so it lies higher on screen.
  EXPECT_LT(plainLeft.ToGraphics(minCoord, gRange, 100), plainLeft.ToGraphics(minCoord, gRange, 2));
  // The bottom axis of the sounding curve is a plain logarithmic one.
  RevLogarithmicNumberAxis bottom(AXIS_BOTTOM, false);
  bottom.SetBounds(0.1, 1000);
  bottom.SetMargins(5, 5);
  // With the same bounds and margins it places 10 on the same pixel as LogarithmicNumberAxis.
  EXPECT_EQ(bottom.ToGraphics(minCoord, gRange, 10), logBottom.ToGraphics(minCoord, gRange, 10));
  // 410 pixels less the two margins of 5 leaves 400 pixels for four decades, 100 per decade.
  EXPECT_EQ(bottom.ToGraphics(0, 410, 10), 5 + 200);  // two of four decades along
}

// The cases use exponent form below 0.1 and from 100000 up, and for 0. Values in between,
// including -0.5, are written plainly; 99999 still reads plainly.
TEST(ChartAxisTest, SoundingTickLabels) {
  const struct {
    double value;
    const char* label;
  } cases[] = {
      {0.05, "5.0e-2"}, {0.5, "0.5"},       {1, "1.0"},          {10, "10"},
      {250, "250"},     {100000, "1.0e+5"}, {0, "0.0e+0"},       {-0.5, "-0.5"},
      {99999, "99999"}, {0.1, "0.1"},       {1.0e12, "1.0e+12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RevLogarithmicNumberAxis::FormatLabel(c.value), c.label);
  }
  // The axis labels its decade ticks that way.
  RevLogarithmicNumberAxis axis(AXIS_BOTTOM, false);
  axis.SetBounds(0.01, 100000);
  // Bounds from 0.01 to 100000 span seven decades, giving eight decade ticks along 600 pixels.
  axis.UpdateTicks(600);
  std::vector<wxString> labels;
  for (size_t step = 0; step < axis.GetLabelCount(); ++step) {
    wxString label;
    axis.GetLabel(step, label);
    labels.push_back(label);
  }
  EXPECT_EQ(labels, (std::vector<wxString>{"1.0e-2", "0.1", "1.0", "10", "100", "1000", "10000",
                                           "1.0e+5"}));
  // Known to the toolkit's class information under its own name.
  const wxClassInfo* info = wxClassInfo::FindClass("RevLogarithmicNumberAxis");
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->IsKindOf(wxCLASSINFO(LogarithmicNumberAxis)));
  EXPECT_TRUE(axis.IsKindOf(wxCLASSINFO(RevLogarithmicNumberAxis)));
}

// A number axis names each tick by its own value, with the decimals its step needs, and
// takes fewer ticks where such labels would run into each other; a tick format set on the
// axis is kept as it stands.
TEST(ChartAxisTest, NumberAxisLabelsCarryTheDecimalsOfTheirStep) {
  const struct {
    const char* legend;
    double min, max;
    int lengthPx;
    const char* format;  // none: the axis's own
    std::vector<std::string> labels;
  } cases[] = {
      {"a log within a few ten-thousandths",
       100.0104,
       100.0108,
       400,
       nullptr,
       {"100.0104", "100.0105", "100.0106", "100.0107", "100.0108"}},
      {"0 to 400 in hundreds", 0, 400, 300, nullptr, {"0", "100", "200", "300", "400"}},
      {"0 to 400 in fifties",
       0,
       400,
       600,
       nullptr,
       {"0", "50", "100", "150", "200", "250", "300", "350", "400"}},
      {"half steps", 0, 2, 300, nullptr, {"0.0", "0.5", "1.0", "1.5", "2.0"}},
      // Twelve characters do not fit the 69 pixels of a step of 0.05.
      {"labels too long for the first step",
       100000000.0,
       100000000.35,
       480,
       nullptr,
       {"100000000.0", "100000000.1", "100000000.2", "100000000.3"}},
      {"a format of the axis's owner",
       0,
       400,
       300,
       "%.1f",
       {"0.0", "100.0", "200.0", "300.0", "400.0"}},
  };
  // The memory DC only measures label text, so a 10 by 10 bitmap is enough.
  wxBitmap bitmap(10, 10);
  wxMemoryDC dc(bitmap);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    NumberAxis axis(AXIS_BOTTOM);
    if (c.format != nullptr) axis.SetTickFormat(c.format);
    axis.SetBounds(c.min, c.max);
    // FitTicks chooses the step from the axis length and the labels' widths as measured on dc.
    axis.FitTicks(dc, c.lengthPx);
    std::vector<std::string> labels;
    for (size_t step = 0; step < axis.GetLabelCount(); ++step) {
      wxString label;
      axis.GetLabel(step, label);
      labels.push_back(label.ToStdString());
    }
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(ChartAxisTest, BoundsThatCannotBeDrawnGetADefaultRange) {
  const struct {
    const char* legend;
    bool logarithmic;
    double min, max;
  } cases[] = {
      {"reset range of an empty dataset", true, 1e308, 1e-307},
      {"reset range, linear", false, 1.7976931348623157e308, 2.2250738585072014e-308},
      {"one value", false, 4, 4},
      {"one value, logarithmic", true, 4, 4},
      {"lower bound 0, logarithmic", true, 0, 50},
      {"negative bounds, logarithmic", true, -8, -2},
      {"infinite", false, -kInf, kInf},
      {"not a number", true, std::nan(""), 10},
  };
  // For each bound pair the axis must end up with finite bounds, min below max, and a positive
  // lower bound when logarithmic. It must then have 2 to 50 labels, all mapping into [0, 400].
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::unique_ptr<Axis> axis = BottomNumberAxis(c.logarithmic);
    axis->SetBounds(c.min, c.max);
    EXPECT_LT(axis->GetMinValue(), axis->GetMaxValue());
    EXPECT_TRUE(std::isfinite(axis->GetMinValue()) && std::isfinite(axis->GetMaxValue()));
    if (c.logarithmic) EXPECT_GT(axis->GetMinValue(), 0.0);
    axis->UpdateTicks(400);
    EXPECT_GE(axis->GetLabelCount(), 2u);
    EXPECT_LE(axis->GetLabelCount(), 50u);
    for (size_t step = 0; step < axis->GetLabelCount(); ++step) {
      const int g = axis->ToGraphics(0, 400, axis->GetValue(step));
      EXPECT_GE(g, 0);
      EXPECT_LE(g, 400);
    }
  }
  // Bounds that can be drawn stay as the dataset gives them.
  NumberAxis axis(AXIS_LEFT);
  axis.SetBounds(-4.5, 0.25);
  EXPECT_EQ(axis.GetMinValue(), -4.5);
  EXPECT_EQ(axis.GetMaxValue(), 0.25);
}

// Bounds near the largest double: the multiples of the step, or the decades, beyond them
// overflow. The ticks stop there: every one is a finite value within the bounds.
TEST(ChartAxisTest, TicksStopBeforeTheLargestDouble) {
  constexpr double kMax = std::numeric_limits<double>::max();
  const struct {
    const char* legend;
    bool logarithmic;
    double min, max;
    size_t leastTicks;  // the labels, hundreds of digits long, thin them
  } cases[] = {
      {"0 to the largest double", false, 0, kMax, 2},
      {"the upper half of the doubles", false, kMax / 2, kMax, 2},
      // One value: the upper bound is made ten times it, which overflows.
      {"one value near the largest double, logarithmic", true, 1e308, 1e308, 1},
  };
  wxBitmap bitmap(10, 10);
  wxMemoryDC dc(bitmap);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::unique_ptr<Axis> axis = BottomNumberAxis(c.logarithmic);
    axis->SetBounds(c.min, c.max);
    // The labels here run to hundreds of digits, so FitTicks thins them; only the least count in
    // leastTicks is required.
    axis->FitTicks(dc, 400);
    EXPECT_GE(axis->GetLabelCount(), c.leastTicks);
    for (size_t step = 0; step < axis->GetLabelCount(); ++step) {
      const double value = axis->GetValue(step);
      EXPECT_TRUE(std::isfinite(value)) << step;
      // IsVisible requires each tick to lie within the axis bounds.
      EXPECT_TRUE(axis->IsVisible(value)) << value;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Renderers

// A 100 x 100 area over [0, 10] on both linear axes: x pixel 10 x, y pixel 100 - 10 y.
class ChartRendererTest : public ::testing::Test {
 protected:
  // Both axes run from 0 to 10 over a 100-pixel rect, so one data unit is 10 pixels. y grows
  // upwards: (2, 4) lands on pixel (20, 60).
  ChartRendererTest() : horizontal_(AXIS_BOTTOM), vertical_(AXIS_LEFT) {
    horizontal_.SetBounds(0, 10);
    vertical_.SetBounds(0, 10);
  }
  // Builds the dataset, draws into a fresh sink, releases the dataset's one reference, and returns
  // the sink by value.
  RecordingSink Draw(const XYLineRenderer& renderer, const Points& points) {
    XYDynamicDataset* dataset = MakeDataset(points);
    RecordingSink sink;
    renderer.Draw(sink, rect_, horizontal_, vertical_, *dataset);
    dataset->Release();
    return sink;
  }

  const wxRect rect_{0, 0, 100, 100};
  NumberAxis horizontal_;
  NumberAxis vertical_;
  MyXYLineRenderer sounding_;
};

TEST_F(ChartRendererTest, SegmentsAndSymbolsOfTheSoundingCurve) {
  // A single point draws no segment and one symbol: (5, 5) maps to (50, 100 - 50).
  RecordingSink one = Draw(sounding_, {{{{5, 5}}}});
  EXPECT_TRUE(one.lines.empty());
  ASSERT_EQ(one.marks.size(), 1u);
  EXPECT_EQ(one.marks[0].at, wxPoint(50, 50));

  // Inner points get their symbol twice, once per segment.
  RecordingSink three = Draw(sounding_, {{{{1, 1}, {2, 4}, {3, 9}}}});
  // Three points give two segments, each with a symbol at both ends: four marks, with marks 1 and
  // 2 both at (2, 4), that is (20, 60).
  ASSERT_EQ(three.lines.size(), 2u);
  // (1, 1) maps to (10, 90) and (3, 9) to (30, 10).
  EXPECT_EQ(three.lines[0].from, wxPoint(10, 90));
  EXPECT_EQ(three.lines[1].to, wxPoint(30, 10));
  ASSERT_EQ(three.marks.size(), 4u);
  EXPECT_EQ(three.marks[1].at, three.marks[2].at);

  // One series with no points draws nothing.
  RecordingSink empty = Draw(sounding_, {{{}}});
  EXPECT_TRUE(empty.lines.empty() && empty.marks.empty());

  // Series 0, 1 and 2: triangle, cross, triangle, all red; every line in series 0's pen.
  RecordingSink series = Draw(sounding_, {{{{1, 1}, {2, 2}}, {{3, 3}, {4, 4}}, {{5, 5}, {6, 6}}}});
  // Two points per series give two marks per series, and the shape alternates with the series
  // index.
  ASSERT_EQ(series.marks.size(), 6u);
  const char* shapes[] = {"triangle", "triangle", "cross", "cross", "triangle", "triangle"};
  for (size_t i = 0; i < series.marks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(series.marks[i].name, shapes[i]);
    EXPECT_EQ(series.marks[i].colour, wxColour(255, 0, 0, 255));
  }
  // One segment per series, each in a red solid pen of width 1, whatever the series.
  ASSERT_EQ(series.lines.size(), 3u);
  for (const auto& line : series.lines) {
    EXPECT_EQ(line.pen.GetColour(), wxColour(255, 0, 0));
    EXPECT_EQ(line.pen.GetWidth(), 1);
    EXPECT_EQ(line.pen.GetStyle(), wxPENSTYLE_SOLID);
  }
}

TEST_F(ChartRendererTest, SegmentsAreClippedToTheAxesArea) {
  const struct {
    const char* legend;
    std::pair<double, double> p0, p1;
    bool drawn;
    wxPoint from, to;
  } cases[] = {
      {"across the left edge", {-5, 0}, {5, 10}, true, {0, 50}, {50, 0}},
      {"across the bottom edge", {5, -5}, {10, 5}, true, {75, 100}, {100, 50}},
      {"across the left and the bottom edge", {-2, -6}, {4, 6}, true, {10, 100}, {40, 40}},
      {"horizontal, across the right edge", {5, 5}, {15, 5}, true, {50, 50}, {100, 50}},
      {"vertical, across the top edge", {5, 5}, {5, 15}, true, {50, 50}, {50, 0}},
      {"vertical, across both edges", {2, -5}, {2, 20}, true, {20, 100}, {20, 0}},
      {"inside", {1, 2}, {3, 4}, true, {10, 80}, {30, 60}},
      {"left of the area", {-5, 1}, {-1, 9}, false, {}, {}},
      {"past the corner", {-5, 4}, {4, -5}, false, {}, {}},
      {"vertical, beside the area", {-1, -5}, {-1, 20}, false, {}, {}},
  };
  // Example, across the left edge: the segment follows y = x + 5 and meets x = 0 at y = 5, pixel
  // (0, 50). Its other end (5, 10) maps to (50, 0).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    RecordingSink sink = Draw(sounding_, {{{c.p0, c.p1}}});
    // Segments wholly outside the area draw neither a line nor symbols.
    if (!c.drawn) {
      EXPECT_TRUE(sink.lines.empty());
      EXPECT_TRUE(sink.marks.empty());
      continue;
    }
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].from, c.from);
    EXPECT_EQ(sink.lines[0].to, c.to);
    // The symbols sit at the clipped ends.
    ASSERT_EQ(sink.marks.size(), 2u);
    EXPECT_EQ(sink.marks[0].at, c.from);
    EXPECT_EQ(sink.marks[1].at, c.to);
  }
}

// Resistivity is logarithmic from 1 to 10000; depth is logarithmic from 0.1 to 100 and reversed.
TEST_F(ChartRendererTest, PointsWithoutAPlaceOnALogarithmicAxisAreLeftOut) {
  RevLogarithmicNumberAxis resistivity(AXIS_BOTTOM, false);
  resistivity.SetBounds(1, 10000);
  RevLogarithmicNumberAxis depth(AXIS_LEFT, true);
  depth.SetBounds(0.1, 100);
  const struct {
    const char* legend;
    std::vector<std::pair<double, double>> points;
    size_t lines, marks;
  } cases[] = {
      {"resistivity 0 between two points", {{10, 1}, {0, 2}, {100, 3}}, 0, 2},
      {"negative resistivity first", {{-5, 1}, {10, 2}, {100, 3}}, 1, 2},
      {"remote focus at the end", {{10, 1}, {100, 2}, {1000, kInf}}, 1, 2},
      {"infinite resistivity", {{kInf, 1}}, 0, 0},
      {"not a number", {{10, std::nan("")}, {100, 2}}, 0, 1},
      {"depth 0 and negative", {{10, 0}, {100, -1}}, 0, 0},
  };
  // A point with zero, negative, infinite or NaN value gets no mark and no segment to either
  // neighbour. Example: in "resistivity 0 between two points" both segments touch it, so only the
  // two outer marks remain.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    XYDynamicDataset* dataset = MakeDataset({{c.points}});
    RecordingSink sink;
    sounding_.Draw(sink, rect_, resistivity, depth, *dataset);
    dataset->Release();
    EXPECT_EQ(sink.lines.size(), c.lines);
    EXPECT_EQ(sink.marks.size(), c.marks);
    for (const auto& line : sink.lines) {
      EXPECT_TRUE(rect_.Contains(line.from) && rect_.Contains(line.to));
    }
    for (const auto& mark : sink.marks) EXPECT_TRUE(rect_.Contains(mark.at));
  }
}

// The cases show the first flag turning symbols on and the second turning lines on.
TEST_F(ChartRendererTest, PlainRendererDrawsEachPointOnceInItsSeriesColour) {
  XYLineRenderer linesOnly(false, true);
  linesOnly.SetSerieColour(0, *wxRED);
  RecordingSink lines = Draw(linesOnly, {{{{1, 1}, {2, 2}, {3, 3}}}});
  // Three points give two segments and, with symbols off, no marks.
  EXPECT_EQ(lines.lines.size(), 2u);
  EXPECT_TRUE(lines.marks.empty());
  EXPECT_EQ(lines.lines[0].pen.GetColour(), *wxRED);

  XYLineRenderer both(true, true);
  RecordingSink marked = Draw(both, {{{{1, 1}, {2, 2}, {3, 3}}, {{4, 4}, {5, 5}}}});
  // Segments per series: 2 + 1. The five marks show each point marked once, unlike the sounding
  // renderer, which marks inner points twice.
  EXPECT_EQ(marked.lines.size(), 3u);
  ASSERT_EQ(marked.marks.size(), 5u);
  // Each series its own pen.
  EXPECT_NE(marked.lines[0].pen.GetColour(), marked.lines[2].pen.GetColour());
}

// ---------------------------------------------------------------------------------------
// Plot and panel

TEST(ChartPlotTest, NoPointsShowTheNoDataText) {
  // A dataset with no series at all, so there are no points.
  XYDynamicDataset* dataset = MakeDataset({});
  auto* plot = new XYPlot;
  plot->AddObjects(dataset, new NumberAxis(AXIS_LEFT), new NumberAxis(AXIS_BOTTOM));
  plot->SetNoDataText("No data");
  Chart chart(plot, "Empty");
  EXPECT_FALSE(plot->HasData());
  dataset->AddSerie(new XYDynamicSerie);
  EXPECT_FALSE(plot->HasData()) << "a series without points is no data";

  // Drawn on a bitmap: the text only, no data area left for axes.
  wxBitmap bitmap(400, 300);
  {
    wxMemoryDC dc(bitmap);
    chart.Draw(dc, wxRect(0, 0, 400, 300));
  }
  // The data area as laid out with no data, for comparison after a point is added.
  const wxRect area = plot->GetDataArea();
  dataset->GetSerie(0)->AddXY(1, 2);
  EXPECT_TRUE(plot->HasData());
  {
    wxMemoryDC dc(bitmap);
    chart.Draw(dc, wxRect(0, 0, 400, 300));
  }
  // With data, the axes are laid out beside the data area, so it gets narrower than the no-data
  // layout.
  EXPECT_LT(plot->GetDataArea().width, area.width) << "axes take room once there is data";
  dataset->Release();
}

TEST(ChartPlotTest, ChangesRepaintThePanelOnceAndUpdatesNotifyOnce) {
  ArtScope art;
  TestFrame frame;
  XYDynamicDataset* dataset = MakeDataset({{{{1, 1}, {2, 3}}}});
  auto* plot = new XYPlot;
  plot->AddObjects(dataset, new NumberAxis(AXIS_LEFT), new NumberAxis(AXIS_BOTTOM));
  plot->SetRenderer(dataset, new MyXYLineRenderer);
  plot->SetNoDataText("No data");
  auto* panel = new wxChartPanel(frame.panel(), wxID_ANY, new Chart(plot, "Dynamic"));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(panel, 1, wxEXPAND);
  frame.panel()->SetSizer(sizer);
  int paints = 0;
  // Counts paints and skips the event so the panel's own paint handler still runs.
  panel->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
    ++paints;
    event.Skip();
  });
  frame.ShowAndSettle();
  // Waits for the first paint, then pumps for 100 more so pending paints are done before counting.
  ASSERT_TRUE(PumpUntil([&] { return paints > 0; }));
  PumpEvents(100);

  CountingObserver observer;
  // The observer is added beside the panel to count notifications from the dataset.
  dataset->AddObserver(&observer);
  struct Step {
    const char* legend;
    std::function<void()> change;
  } steps[] = {{"one point added", [&] { dataset->GetSerie(0)->AddXY(3, 2); }},
               {"an update of three points",
                [&] {
                  dataset->BeginUpdate();
                  for (int i = 0; i < 3; ++i) dataset->GetSerie(0)->AddXY(4 + i, i);
                  dataset->EndUpdate();
                }},
               {"nested updates", [&] {
                  dataset->BeginUpdate();
                  dataset->BeginUpdate();
                  dataset->GetSerie(0)->Clear();
                  dataset->EndUpdate();
                  dataset->GetSerie(0)->AddXY(1, 1);
                  dataset->EndUpdate();
                }}};
  // Each step must notify once and repaint once. BeginUpdate and EndUpdate batch the three
  // additions into one notification; nested updates notify only at the outer EndUpdate, even with
  // a Clear inside.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.legend);
    observer.count = 0;
    paints = 0;
    step.change();
    EXPECT_EQ(observer.count, 1);
    // After the first repaint, 100 more are pumped so a second repaint would be counted.
    ASSERT_TRUE(PumpUntil([&] { return paints > 0; }));
    PumpEvents(100);
    EXPECT_EQ(paints, 1);
  }
  SaveTestScreenshot(frame.frame());
  // The observer is removed before the test returns, while the observer is still alive.
  dataset->RemoveObserver(&observer);

  // The panel stops observing when it goes; the dataset lives on in its own reference.
  panel->Destroy();
  // Pumps so the panel's deferred destruction completes before the dataset changes again.
  PumpEvents(20);
  // A change after the panel is gone, to check the dataset is still usable without it.
  dataset->GetSerie(0)->AddXY(9, 9);
  // Only MakeDataset's reference is left once the panel is destroyed.
  EXPECT_EQ(dataset->RefCount(), 1);
  dataset->Release();
}

}  // namespace
