// The pseudo-section diagram through a recording sink (no OpenGL): loading and grouping a real
// project's values, positions and ranges, the colour ramp, the window onto the section, ticks,
// the mesh between rows, labels and colour bar, and the faults mended (colliding positions,
// equal logarithms).
#include "gui/results/gl/pseudo_diagram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/engine_session.h"
#include "gui/results/focus_rows.h"
#include "gui/results/gl/rgb_image.h"
#include "gui/results/recording_diagram_sink.h"
#include "layout/geometry.h"
#include "store/task_fixture.h"

namespace {

class PseudoDiagram : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    diagram_.SetSink(&sink_);
  }

  // A section from (0, 0) to (100, 20) with the values at its corners and one inside.
  void AddSection() {
    diagram_.AddValue(0, 0, 10);
    diagram_.AddValue(100, 0, 1000);
    diagram_.AddValue(50, 0, 100);
    diagram_.AddValue(0, 20, 100);
    diagram_.AddValue(100, 20, 100);
    diagram_.UpdateColourScale();
  }

  static void ExpectColour(const DiagramColour& expected, const DiagramColour& actual) {
    EXPECT_NEAR(expected.r, actual.r, 1e-12);
    EXPECT_NEAR(expected.g, actual.g, 1e-12);
    EXPECT_NEAR(expected.b, actual.b, 1e-12);
  }

  // The diagram loaded with the task's values of data type 2 as the session reads them; values
  // that cannot be read leave it as it was.
  int LoadTask(int taskId) {
    std::vector<SectionValue> values;
    if (!ReadSectionValues(project_->GetDatabase(), taskId, 2, values))
      return diagram_.GetPointCount();
    return diagram_.Load(values);
  }

  CPseudoDiagram diagram_;
  RecordingDiagramSink sink_;
};

TEST_F(PseudoDiagram, LoadsTheTasksReadyValuesGroupedByPosition) {
  EngineSession session;
  std::vector<SectionValue> none;
  EXPECT_EQ(InstrumentSession::SectionRead::kNoTask, session.ReadLoadedTaskSectionValues(2, none))
      << "no task";
  EXPECT_TRUE(none.empty());
  AddFocusValues(*project_, 5,
                 {{0, 1, 100},
                  {0.005, 1.004, 300},
                  {1, 1, 50},
                  {1, 2, 7},
                  // Left out: another data type, a point not measured, another task.
                  {2, 2, 9, 1},
                  {3, 2, 9, 2, false}});
  AddFocusValues(*project_, 6, {{4, 2, 9}});
  ASSERT_EQ(3, LoadTask(5));
  const auto& rows = diagram_.GetRows();
  ASSERT_EQ(2u, rows.size());
  const auto& row = rows.at(1.0);
  ASSERT_EQ(2u, row.size());
  EXPECT_EQ(0.0, row[0].x);
  EXPECT_NEAR(std::log(200.0), row[0].value, 1e-12) << "the group's mean";
  EXPECT_EQ(1.0, row[1].x);
  EXPECT_NEAR(std::log(50.0), row[1].value, 1e-12);
  EXPECT_EQ(7.0, diagram_.GetRangeLimit(CPseudoDiagram::kAxisValue, false));
  EXPECT_EQ(200.0, diagram_.GetRangeLimit(CPseudoDiagram::kAxisValue, true));

  // A second load replaces the points; a failing query keeps them and says so.
  ASSERT_EQ(3, LoadTask(5));
  project_->GetDatabase().ExecuteUpdate("DROP TABLE DPV");
  testing::internal::CaptureStderr();
  EXPECT_EQ(3, LoadTask(5));
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(0u, printed.find("**** wxSQLite3 EXCEPTION code=")) << printed;
  EXPECT_NE(std::string::npos, printed.find("FILE:PseudoDiagram:")) << printed;
}

TEST_F(PseudoDiagram, PositionsAreExactPairsAndTheFirstValueWins) {
  diagram_.AddValue(0, 1, 100);
  diagram_.AddValue(0, 1, 500);
  EXPECT_EQ(1, diagram_.GetPointCount());
  EXPECT_NEAR(std::log(100.0), diagram_.GetRows().at(1.0)[0].value, 1e-12);
  EXPECT_EQ(500.0, diagram_.GetRangeLimit(CPseudoDiagram::kAxisValue, true))
      << "the range still widens";

  // x * 13123121232 + z is the same number for both: both points stay.
  diagram_.AddValue(0, 13123121232.0, 100);
  diagram_.AddValue(1, 0, 100);
  EXPECT_EQ(3, diagram_.GetPointCount());

  // Clamps: values beyond them are stored as the clamps; at or below 0 as 0 (log).
  CPseudoDiagram clamped;
  clamped.SetValueClamps(1, 1000);
  clamped.AddValue(0, 0, 0.5);
  clamped.AddValue(1, 0, 5000);
  EXPECT_EQ(1.0, clamped.GetRangeLimit(CPseudoDiagram::kAxisValue, false));
  EXPECT_EQ(1000.0, clamped.GetRangeLimit(CPseudoDiagram::kAxisValue, true));
  EXPECT_EQ(0.0, clamped.LogValue(-3));
}

TEST_F(PseudoDiagram, OneRowOrOneDepthDrawsNothing) {
  diagram_.AddValue(0, 1, 10);
  diagram_.AddValue(5, 1, 20);
  diagram_.AddValue(9, 1, 30);
  diagram_.UpdateColourScale();
  diagram_.SetFont(new CTextureFont());
  diagram_.SetViewport(640, 400);
  diagram_.DrawMesh();
  diagram_.DrawFrame();
  diagram_.DrawColourBar();
  EXPECT_TRUE(sink_.Empty());
  EXPECT_FALSE(diagram_.IsDrawable());

  // All points at x = -3: the maximum starts at the smallest positive double, so the plotted
  // range reaches 0 and the section has a width.
  CPseudoDiagram negative;
  negative.AddValue(-3, 1, 10);
  negative.AddValue(-3, 2, 10);
  EXPECT_NEAR(0.0, negative.GetRangeLimit(CPseudoDiagram::kAxisX, true), 1e-300);
  EXPECT_TRUE(negative.IsDrawable());
}

TEST_F(PseudoDiagram, ColoursFollowTheLogarithmicRamp) {
  diagram_.AddValue(0, 0, 10);
  diagram_.AddValue(1, 1, 1000);
  diagram_.UpdateColourScale();
  const DiagramColour low{0, 0, 0.5}, middle{0.5, 1, 0.5}, high{0.5, 0, 0};
  ExpectColour(low, diagram_.ColourOf(std::log(10.0)));
  ExpectColour(middle, diagram_.ColourOf(std::log(100.0)));
  ExpectColour(high, diagram_.ColourOf(std::log(1000.0)));
  diagram_.SetReversed(true);
  ExpectColour(high, diagram_.ColourOf(std::log(10.0)));
  ExpectColour(low, diagram_.ColourOf(std::log(1000.0)));

  // Values at or below 0 under a clamp at or below 0: both logarithms are 0. The scale stays
  // 1, and the colours are those of the ramp's start.
  CPseudoDiagram flat;
  flat.SetValueClamps(-1, 1000);
  flat.AddValue(0, 0, -0.5);
  flat.AddValue(1, 1, -0.25);
  flat.UpdateColourScale();
  EXPECT_EQ(1.0, flat.GetColourScale());
  ExpectColour(low, flat.ColourOf(flat.LogValue(-0.25)));
}

TEST_F(PseudoDiagram, WindowKeepsTheSectionsAspectWithMargins) {
  AddSection();
  diagram_.SetViewport(800, 400);  // section 5:1 wider than the window's 2:1
  ASSERT_EQ(1u, sink_.projections.size());
  const auto& wide = sink_.projections[0];
  EXPECT_EQ(800, wide.widthPx);
  EXPECT_DOUBLE_EQ(-20, wide.left);
  EXPECT_DOUBLE_EQ(120, wide.right);
  EXPECT_DOUBLE_EQ(10 + 29, wide.bottom);
  EXPECT_DOUBLE_EQ(10 - 29, wide.top);

  // A section of 10 x 20 m in a square window: the window is the wider.
  CPseudoDiagram deep;
  RecordingDiagramSink sink;
  deep.SetSink(&sink);
  for (auto [x, z] : {std::pair{0, 0}, {10, 0}, {0, 20}, {10, 20}}) deep.AddValue(x, z, 100);
  deep.SetViewport(400, 400);
  ASSERT_EQ(1u, sink.projections.size());
  const auto& tall = sink.projections[0];
  EXPECT_DOUBLE_EQ(5 - 10 - 2, tall.left);
  EXPECT_DOUBLE_EQ(5 + 10 + 2, tall.right);
  EXPECT_DOUBLE_EQ(24, tall.bottom);
  EXPECT_DOUBLE_EQ(-4, tall.top);
}

TEST_F(PseudoDiagram, FrameTicksAndLabels) {
  const struct {
    double span, step;
  } steps[] = {{250, 100}, {150, 10}, {0.003, 0.001}, {3e12, 1e8}, {2.5, 1}};
  for (const auto& c : steps) EXPECT_DOUBLE_EQ(c.step, CPseudoDiagram::TickStep(c.span)) << c.span;

  AddSection();
  CPointer<CTextureFont> font(new CTextureFont());
  diagram_.SetFont(font.Get());
  diagram_.SetDarkOnLight(true);
  diagram_.SetViewport(800, 400);
  diagram_.DrawContents();
  EXPECT_EQ(1, sink_.fontPreparations);
  EXPECT_TRUE(font->GetUseInverted());

  ASSERT_EQ(1u, sink_.lineStrips.size());
  const auto& frame = sink_.lineStrips[0];
  ASSERT_EQ(5u, frame.size());
  EXPECT_EQ(0.0, frame[0].colour.r) << "black on light";
  EXPECT_EQ(100.0, frame[2].x);
  EXPECT_EQ(20.0, frame[2].y);
  // x ticks every 10 m below the frame (9), z ticks every metre left of it (19).
  ASSERT_EQ(1u, sink_.lineBatches.size());
  const auto& ticks = sink_.lineBatches[0];
  ASSERT_EQ(2u * (9 + 19), ticks.size());
  EXPECT_DOUBLE_EQ(10, ticks[0].x);
  EXPECT_DOUBLE_EQ(20, ticks[0].y);
  EXPECT_DOUBLE_EQ(20.5, ticks[1].y);
  EXPECT_DOUBLE_EQ(1, ticks[18].y);
  EXPECT_DOUBLE_EQ(-1, ticks[19].x);

  // Four range labels and the bar's two end values, at 3 s with s = 1 m.
  std::vector<std::string> texts;
  for (const auto& label : sink_.labels) texts.push_back(label.text);
  EXPECT_EQ((std::vector<std::string>{"20.00", "0.00", "0.00", "100.00", "10.00", "1000.00"}),
            texts);
  const auto& maxZ = sink_.labels[0];
  EXPECT_DOUBLE_EQ(3, maxZ.xScale);
  EXPECT_DOUBLE_EQ(-3, maxZ.yScale);
  EXPECT_DOUBLE_EQ(0 - 5 * 3 - 1, maxZ.x);
  EXPECT_DOUBLE_EQ(20 + 1.5, maxZ.y);
  const auto& maxX = sink_.labels[3];
  EXPECT_DOUBLE_EQ(100 - 6 * 3 / 2.0, maxX.x);
  EXPECT_DOUBLE_EQ(20 + 6 - 1, maxX.y);

  // The bar: 20 steps from the lowest value's colour to the highest's, below the section.
  ASSERT_EQ(1u, sink_.quadBatches.size());
  const auto& bar = sink_.quadBatches[0];
  ASSERT_EQ(4u * 20, bar.size());
  ExpectColour(diagram_.ColourOf(std::log(10.0)), bar.front().colour);
  ExpectColour(diagram_.ColourOf(std::log(1000.0)), bar.back().colour);
  EXPECT_DOUBLE_EQ(100, bar[bar.size() - 2].x);
  const double viewHeight = 58;
  EXPECT_DOUBLE_EQ(39 - 0.15 * viewHeight, bar[0].y);
  EXPECT_DOUBLE_EQ(39 - 0.1 * viewHeight, bar[1].y);
  EXPECT_DOUBLE_EQ(39 - 0.15 * viewHeight + 0.06 * viewHeight + 3, sink_.labels[5].y);

  EXPECT_EQ("12.50", FormatNumber(12.5));
  EXPECT_EQ("0.00", FormatNumber(0.001));
  EXPECT_EQ("-3.00", FormatNumber(-3));
  EXPECT_EQ("100000000000000000000.00", FormatNumber(1e20));
}

// Labels of a Wenner line of spacing 1 as the page's canvas (640 x 400) shows them: the depth
// labels of a shallow section (0.52 and 1.04 m, closer than a label is high) are spaced apart
// rather than drawn over each other; where they fit, each stays centred on its depth.
TEST_F(PseudoDiagram, LabelsOfAWennerLineDoNotOverlap) {
  const struct {
    const char* legend;
    int electrodes, levels;
    bool fitAtTheirDepths;
  } cases[] = {
      {"32 electrodes, 2 levels", 32, 2, false},  {"64 electrodes, 2 levels", 64, 2, false},
      {"32 electrodes, 3 levels", 32, 3, true},   {"64 electrodes, 3 levels", 64, 3, false},
      {"32 electrodes, 10 levels", 32, 10, true},
  };
  CPointer<CTextureFont> font(new CTextureFont());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<SectionValue> values;
    for (int a = 1; a <= c.levels; ++a) {
      for (int first = 0; first + 3 * a < c.electrodes; ++first) {
        const auto at = [&](int k) { return GeoPoint(first + k * a, 0, 0); };
        const GeoPoint focus = ComputeFocusPoint(at(0), at(3), at(1), at(2), GeoPoint(1, 1, 1));
        values.push_back({focus.x, focus.z, 100.0 + first + 10 * a});
      }
    }
    ASSERT_EQ(int(values.size()), diagram_.Load(values));
    diagram_.SetFont(font.Get());
    diagram_.SetDarkOnLight(true);
    sink_.labels.clear();
    diagram_.SetViewport(640, 400);
    diagram_.DrawContents();

    const double minZ = diagram_.GetRangeLimit(CPseudoDiagram::kAxisZ, false);
    const double maxZ = diagram_.GetRangeLimit(CPseudoDiagram::kAxisZ, true);
    ASSERT_EQ(6u, sink_.labels.size());
    EXPECT_EQ(FormatNumber(maxZ), sink_.labels[0].text);
    EXPECT_EQ(FormatNumber(minZ), sink_.labels[1].text);
    if (c.levels == 2) EXPECT_EQ("1.04", sink_.labels[0].text);
    if (c.levels == 2) EXPECT_EQ("0.52", sink_.labels[1].text);
    for (size_t i = 0; i < sink_.labels.size(); ++i) {
      for (size_t j = i + 1; j < sink_.labels.size(); ++j) {
        const auto& p = sink_.labels[i];
        const auto& q = sink_.labels[j];
        const bool apart =
            p.right <= q.left || q.right <= p.left || p.bottom <= q.top || q.bottom <= p.top;
        EXPECT_TRUE(apart) << p.text << " and " << q.text;
      }
    }
    // The deepest label always sits at its depth; the shallowest at its own when both fit.
    EXPECT_DOUBLE_EQ(maxZ, (sink_.labels[0].top + sink_.labels[0].bottom) / 2);
    const double minZCentre = (sink_.labels[1].top + sink_.labels[1].bottom) / 2;
    if (c.fitAtTheirDepths) {
      EXPECT_DOUBLE_EQ(minZ, minZCentre);
    } else {
      EXPECT_LT(minZCentre, minZ) << "moved up, above the section's top";
    }
  }
}

TEST_F(PseudoDiagram, MeshJoinsSuccessiveRowsWithSizeAPlusBMinusTwoTriangles) {
  const struct { int a, b; } cases[] = {{3, 2}, {2, 3}, {2, 2}, {5, 4}, {4, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " over " + std::to_string(c.b));
    CPseudoDiagram diagram;
    RecordingDiagramSink sink;
    diagram.SetSink(&sink);
    for (int i = 0; i < c.a; ++i) diagram.AddValue(i * 10.0 / (c.a - 1), 1, 10 + i);
    for (int j = 0; j < c.b; ++j) diagram.AddValue(j * 10.0 / (c.b - 1) + 0.3, 2, 10 + j);
    diagram.UpdateColourScale();
    diagram.DrawMesh();
    ASSERT_EQ(1u, sink.triangleBatches.size());
    const auto& triangles = sink.triangleBatches[0];
    ASSERT_EQ(3u * (c.a + c.b - 2), triangles.size());
    // Each triangle spans both rows: one edge in a row, its third vertex in the other.
    for (size_t t = 0; t < triangles.size(); t += 3) {
      EXPECT_EQ(1.0, triangles[t].y);
      EXPECT_EQ(2.0, triangles[t + 1].y);
    }
  }

  // A row of one point breaks the mesh: its neighbours are not joined.
  diagram_.AddValue(0, 1, 10);
  diagram_.AddValue(5, 1, 10);
  diagram_.AddValue(2, 2, 10);
  diagram_.AddValue(0, 3, 10);
  diagram_.AddValue(5, 3, 10);
  diagram_.UpdateColourScale();
  diagram_.DrawMesh();
  EXPECT_TRUE(sink_.triangleBatches.empty());
}

}  // namespace
