// Pseudo-section benchmark, run under a virtual X server with Mesa's software OpenGL
// (xvfb-run -a -s "-screen 0 640x480x24" bench_pseudo_section): loads a project of 10,000
// data points in 40 rows into the diagram, timed against a plain SQLite program reading the
// same rows, and draws it, timed against an empty frame (clear and swap). Prints the figures;
// asserts nothing.
#include <GL/gl.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stopwatch.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/locks.h"
#include "gui/results/gl/pseudo_canvas.h"
#include "gui/results/gl/pseudo_diagram.h"
#include "store/project.h"
// After the wrapper: the plain header defines macros that clash with the wrapper's enums.
#include <sqlite3.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Forty rows of 250 points make the 10,000 data points, and WriteLine numbers them 1 to 10,000 in
// row order.
constexpr int kRows = 40;
constexpr int kPointsPerRow = 250;
// Both must match the literals in kQuery (TaskID = 1, DatatypeID = 2) and the values WriteLine
// inserts. Otherwise the plain read and the diagram's read select different rows.
constexpr int kTaskId = 1;
constexpr int kApparentResistivity = 2;
constexpr int kLoadRepeats = 5;  // best of
// Only these kFrames frames are timed. The warm-up frames drawn before them keep first-frame costs
// out of the mean.
constexpr int kFrames = 60;
constexpr int kWarmUpFrames = 3;

// Joins each value to its data point and its measure, keeps only ready measures, and orders the
// rows by FocusX and then FocusZ.
const char* const kQuery =
    " SELECT     FocusX,    FocusZ,    DataValue AS 'Value',   dpv.measureid   FROM DPV, "
    "DP_ABMN, DP_MEASURE  WHERE    dp_abmn.id = dp_measure.dpid and   dp_measure.measureid = "
    "dpv.measureid and dp_measure.dpid = dpv.dpid and     dp_measure.ready <> 0 and   "
    "(DPV.DatatypeID = 2 ) AND   (DP_ABMN.TaskID = 1)  ORDER BY FocusX, FocusZ;";

using Clock = std::chrono::steady_clock;

// Wall time of one call, taken from the monotonic clock and given in milliseconds.
double Milliseconds(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Returns the fastest of repeats runs. The first run always replaces the 1e300 start, and with no
// repeats that start is returned as it is.
double Best(const std::function<void()>& run, int repeats) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) best = std::min(best, Milliseconds(run));
  return best;
}

// Lets the event loop run for at least the given time, yielding and then sleeping 2 ms each round.
// The do-while yields once even for zero.
void Pump(int milliseconds) {
  wxStopWatch watch;
  do {
    wxTheApp->Yield(true);
    wxMilliSleep(2);
  } while (watch.Time() < milliseconds);
}

// A line of kRows levels, each of kPointsPerRow data points with one resistivity each,
// written with plain SQLite in one transaction.
void WriteLine(const fs::path& db) {
  sqlite3* raw = nullptr;
  sqlite3_open(db.c_str(), &raw);
  sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* point = nullptr;
  sqlite3_stmt* mark = nullptr;
  sqlite3_stmt* value = nullptr;
  sqlite3_prepare_v2(raw,
                     "INSERT INTO DP_ABMN (ID, TaskID, DPKEY, FocusX, FocusY, FocusZ, Ready) "
                     "VALUES (?, ?, ?, ?, 0, ?, 1)",
                     -1, &point, nullptr);
  sqlite3_prepare_v2(raw, "INSERT INTO DP_MEASURE (DPID, MeasureID, Ready) VALUES (?, ?, 1)", -1,
                     &mark, nullptr);
  sqlite3_prepare_v2(raw,
                     "INSERT INTO DPV (TaskID, MeasureID, DPID, Channel, DatatypeID, DataValue) "
                     "VALUES (?, ?, ?, 1, 2, ?)",
                     -1, &value, nullptr);
  // One id serves as the DP_ABMN ID and as both DPID and MeasureID in DP_MEASURE and in DPV. Each
  // data point therefore joins to exactly one ready measure and one value.
  int id = 0;
  for (int level = 1; level <= kRows; ++level) {
    for (int i = 0; i < kPointsPerRow; ++i) {
      ++id;
      // Each level is shifted by half a unit and sits half a unit deeper: level 2 with i = 3 gives
      // x = 4.0 and z = 1.0.
      const double x = i + 0.5 * level;
      const std::string key = "p" + std::to_string(id);
      sqlite3_bind_int(point, 1, id);
      sqlite3_bind_int(point, 2, kTaskId);
      // SQLITE_TRANSIENT makes SQLite copy the text. That copy is needed because key is destroyed
      // at the end of each iteration.
      sqlite3_bind_text(point, 3, key.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(point, 4, x);
      sqlite3_bind_double(point, 5, 0.5 * level);
      sqlite3_step(point);
      sqlite3_reset(point);
      sqlite3_bind_int(mark, 1, id);
      sqlite3_bind_int(mark, 2, id);
      sqlite3_step(mark);
      sqlite3_reset(mark);
      sqlite3_bind_int(value, 1, kTaskId);
      sqlite3_bind_int(value, 2, id);
      sqlite3_bind_int(value, 3, id);
      // The value rises by 5 per level and jumps by 300 on every other block of 25 points. At
      // level 1 it is 25 at i = 10 and 325 at i = 30, since (30 / 25) % 2 is 1.
      sqlite3_bind_double(value, 4, 20.0 + 5.0 * level + 300.0 * ((i / 25) % 2));
      sqlite3_step(value);
      sqlite3_reset(value);
    }
  }
  sqlite3_finalize(point);
  sqlite3_finalize(mark);
  sqlite3_finalize(value);
  // All 30,000 inserts commit in the single transaction begun above.
  sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
}

// The same query with plain SQLite, reading the four columns of every row.
double PlainRead(const fs::path& db) {
  sqlite3* raw = nullptr;
  // A read-only connection of its own, separate from the project's.
  sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // Summed so that the reads are not optimised away.
  volatile double sum = 0;
  const double ms = Best(
      [&] {
        sqlite3_stmt* st = nullptr;
        // Preparing happens inside the timed lambda, so each repeat pays for it.
        sqlite3_prepare_v2(raw, kQuery, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
          sum += sqlite3_column_double(st, 0) + sqlite3_column_double(st, 1) +
                 sqlite3_column_double(st, 2) + sqlite3_column_int(st, 3);
        }
        sqlite3_finalize(st);
      },
      kLoadRepeats);
  sqlite3_close(raw);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  // The app instance must be set before wxEntryStart, which fails when no display can be opened.
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "bench_pseudo_section needs a display: run it under xvfb-run\n");
    return 1;
  }
  // Silences wx log messages for the rest of main.
  wxLogNull quiet;
  // The process id keeps concurrent runs in separate folders. The whole folder is removed at the
  // end.
  const fs::path dir = fs::temp_directory_path() / ("qv_pseudo_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  OpenConfig(wxString((dir / "bench.conf").string()));
  {
    // The config entries are written while holding ConfigMutex.
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get(false)->Write("/Projects/DirectoryPath",
                                    wxString((dir / "projects").string()));
    wxConfigBase::Get(false)->Write("/Instrument/SystemDBPath",
                                    wxString((dir / "system.db").string()));
    wxConfigBase::Get(false)->Write("/UI/Pseudo/FontFilePath", QV_FONT_FILE);
  }

  {
    // The lock is held while the project, diagram and window exist. It is released at the end of
    // the block, after the project has been reset.
    InstrumentLocker lock(__FILE__, __LINE__);
    std::unique_ptr<Project> project = CreateProject("Bench", "bench");
    const fs::path db = fs::path(project->GetDirectory().utf8_string()) / "project.db";
    // The project is closed before the plain connection writes the rows into its database file.
    project->Close();
    WriteLine(db);
    CPointer<CPseudoDiagram> diagram(new CPseudoDiagram());
    int points = 0;
    // Each repeat reads into a fresh vector and loads it into the same diagram. points keeps the
    // count returned by the last Load.
    const double ours = Best(
        [&] {
          std::vector<SectionValue> values;
          ReadSectionValues(project->GetDatabase(), kTaskId, kApparentResistivity, values);
          points = diagram->Load(values);
        },
        kLoadRepeats);
    const double plain = PlainRead(db);
    std::printf("%d data points in %zu rows\n", points, diagram->GetRows().size());
    // The ratio is our time over the plain time. It prints as 0 when the plain time is zero,
    // rather than dividing by zero.
    std::printf("%-28s diagram %8.2f ms   plain SQLite %8.2f ms   ratio %.2f\n", "load", ours,
                plain, plain > 0 ? ours / plain : 0.0);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(640, 480));
    auto* canvas = new PseudoCanvas(frame, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(canvas, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    // Waits up to 5 s for the canvas to be on screen, pumping events in 10 ms steps. It then pumps
    // 100 ms more for pending events before any frame is drawn.
    wxStopWatch shown;
    while (!canvas->IsShownOnScreen() && shown.Time() < 5000) Pump(10);
    Pump(100);
    {
      PseudoGLContext context(canvas);
      context.SetDiagram(diagram.Get());
      // The size is read once, so every timed frame renders at the same size.
      const wxSize size = canvas->GetClientSize();
      auto drawFrame = [&] {
        context.Render(size.x, size.y);
        canvas->SwapBuffers();
        // glFinish blocks until rendering has completed, so the time covers the drawing and not
        // only its submission.
        glFinish();
      };
      auto emptyFrame = [&] {
        // The empty frame bypasses Render, so it makes the context current itself.
        context.SetCurrent(*canvas);
        glClearColor(1, 1, 1, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        canvas->SwapBuffers();
        glFinish();
      };
      for (int i = 0; i < kWarmUpFrames; ++i) drawFrame();
      // Mean time per frame: the total for kFrames frames divided by their count.
      const double drawMs = Milliseconds([&] {
                              for (int i = 0; i < kFrames; ++i) drawFrame();
                            }) /
                            kFrames;
      for (int i = 0; i < kWarmUpFrames; ++i) emptyFrame();
      const double emptyMs = Milliseconds([&] {
                               for (int i = 0; i < kFrames; ++i) emptyFrame();
                             }) /
                             kFrames;
      // Frames per second are 1000 over the mean time, so 4 ms per frame prints 250.
      std::printf("%-28s %8.2f ms per frame  %7.1f frames/s   (%dx%d, %zu labels)\n",
                  "draw section", drawMs, 1000.0 / drawMs, size.x, size.y,
                  diagram->GetGlSink().GetLabels().size());
      // The ratio tells how many empty frames one drawn frame costs.
      std::printf("%-28s %8.2f ms per frame  %7.1f frames/s   ratio %.2f\n",
                  "empty frame (clear, swap)", emptyMs, 1000.0 / emptyMs,
                  emptyMs > 0 ? drawMs / emptyMs : 0.0);
      // The canvas drops its context before the context leaves scope.
      canvas->SetContext(nullptr);
    }
    // Destroy is deferred, so a short pump lets the event loop delete the frame before the project
    // is released.
    frame->Destroy();
    Pump(20);
    project.reset();
  }
  // Closes the config, removes the temporary folder while ignoring errors, and cleans up wx last.
  CloseConfig();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  wxEntryCleanup();
  return 0;
}
