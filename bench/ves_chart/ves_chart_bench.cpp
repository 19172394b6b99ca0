// Sounding-chart benchmark: a chart of 10 series of 40 points each (one series with values
// at or below 0, which are left out) on logarithmic axes, drawn into a 640 x 427 offscreen
// bitmap again and again; beside it, clearing the same bitmap as the baseline. Prints ms per
// draw, draws per second and the ratio to the baseline; asserts nothing. Needs a display
// (run under xvfb-run).
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "gui/results/chart/chart.h"
#include "gui/results/chart/dynamic_dataset.h"
#include "gui/results/chart/log_axis.h"
#include "gui/results/chart/xy_line_renderer.h"
#include "gui/results/chart/xy_plot.h"

namespace {

constexpr int kSeries = 10;
constexpr int kPointsPerSerie = 40;
constexpr int kWidthPx = 640;
constexpr int kHeightPx = 427;
constexpr int kDraws = 200;
constexpr int kRepeats = 3;  // best of

using Clock = std::chrono::steady_clock;

double BestMs(const std::function<void()>& run) {
  double best = 1e300;
  for (int r = 0; r < kRepeats; ++r) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

Chart* MakeChart() {
  auto* dataset = new XYDynamicDataset;
  for (int s = 0; s < kSeries; ++s) {
    auto* serie = new XYDynamicSerie;
    for (int i = 0; i < kPointsPerSerie; ++i) {
      const double depth = 0.5 * std::pow(1.12, i) * (1 + 0.1 * s);
      double rho = 30 + 120 / (1 + depth * depth / 64);
      // The last series alternates negative and zero values with real ones.
      if (s == kSeries - 1 && i % 3 != 0) rho = i % 2 ? -rho : 0.0;
      serie->AddXY(rho, depth);
    }
    dataset->AddSerie(serie);
  }
  auto* plot = new XYPlot;
  plot->SetRenderer(dataset, new MyXYLineRenderer);
  auto* depth = new RevLogarithmicNumberAxis(AXIS_LEFT, true);
  depth->SetTitle("Pseudo focus depth[m]");
  auto* rho = new RevLogarithmicNumberAxis(AXIS_BOTTOM, false);
  rho->SetMargins(5, 5);
  rho->SetTitle("App. rho [Ohm m]");
  plot->AddObjects(dataset, depth, rho);
  plot->SetNoDataText("No data");
  auto* chart = new Chart(plot, wxEmptyString);
  chart->SetMargin(20);
  return chart;
}

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "ves_chart: no display (run under xvfb-run)\n");
    return 1;
  }
  {
    std::unique_ptr<Chart> chart(MakeChart());
    wxBitmap bitmap(kWidthPx, kHeightPx);
    wxMemoryDC dc(bitmap);
    const wxRect area(0, 0, kWidthPx, kHeightPx);
    const double drawMs = BestMs([&] {
      for (int i = 0; i < kDraws; ++i) chart->Draw(dc, area);
    });
    const double clearMs = BestMs([&] {
      for (int i = 0; i < kDraws; ++i) {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
      }
    });
    const double perDraw = drawMs / kDraws;
    const double perClear = clearMs / kDraws;
    std::printf("VES chart %d x %d points, %d x %d bitmap\n", kSeries, kPointsPerSerie, kWidthPx,
                kHeightPx);
    std::printf("draw   %8.3f ms per draw   %8.1f draws/s\n", perDraw, 1000.0 / perDraw);
    std::printf("clear  %8.3f ms per clear  %8.1f clears/s (baseline)\n", perClear,
                1000.0 / perClear);
    std::printf("ratio draw/clear %.1f\n", perClear > 0 ? perDraw / perClear : 0.0);
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
