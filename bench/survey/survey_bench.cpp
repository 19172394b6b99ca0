// Survey benchmark: the program runs a task headless on the simulated instrument with the
// default phase times, started and driven exactly as the whole-survey tests do it, with `m`
// sent once start-up has settled. Two tasks on one line of 16 electrodes: 30 Wenner points,
// and 300 multiple-gradient points (A and B around every M, N = M + 1 between them). Per
// task, each as a ratio:
// - the wall time from `m` to "Measuring stopped!" over the sum of the durations of every
//   phase the sequencer queued (read from the phase-request files that the `raw` option makes
//   the analyzer write beside each measure);
// - the same wall time over the task's floor: the phases on each measure's path (a phase
//   switches when the one before has run its time; an ACQDELAY runs from the last transmitter
//   switch, so the ranging phases inside it cost nothing), plus every wait outside the phases
//   that a driver must keep or that the simulated hardware takes (each printed with the
//   constant it comes from). Work the program does (analysis, storing, messages) is not in
//   the floor, nor are the transmitter link's 200 µs exchanges: the floor is a lower bound
//   (goal: wall / floor at most 1.03);
//   (wall over queued is printed as well, but the floor itself is 1.105 x the queued phases
//   of the 30 points, so the floor is what the goal compares with);
// - the program's peak resident memory during the run (VmHWM of its process status) over
//   64 MB (goal: at most 1).
// Prints the figures beside the machine's load and the processors the run may use; asserts
// nothing. Meaningful in a Release build: a sanitizer build measures the sanitizer.
//
// One command, from the build directory (the 300 points take about 16 minutes per program):
//   taskset -c 0,1 bench/bench_survey [30|300] [--before PROGRAM] [--load N]
// 30 or 300 runs that task alone. --before runs each task first with another build of the
// program (the figures before a change: a Release build of the commit before it, e.g.
//   git worktree add /tmp/before <commit> && cmake -S /tmp/before -B /tmp/before/build -G Ninja
//   -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF && cmake --build /tmp/before/build -t quorvane
// and PROGRAM = /tmp/before/build/src/quorvane) and prints both side by side at the end.
// --load N keeps N busy processes on the processors the run may use (taskset -c 0,1 with
// --load 4: two on each, as on every processor of an 8-core machine at a load of 16).
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/console_program.h"
#include "../support/machine.h"
#include "frontend/phase_kinds.h"
#include "sim/sim_tx_controller.h"
#include "txswitch/relay_board.h"
#include "txswitch/tx_spi.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Every electrode on the first relay board: take-out t is its group t.
constexpr int kElectrodes = 16;
constexpr int kWennerLargestA = 3;  // Wenner a = 1, 2, 3: 13 + 10 + 7 = 30 data points
constexpr int kGradientPoints = 300;
constexpr double kMemoryGoalMb = 64;
constexpr double kFloorGoal = 1.03;
// Longer than the pause after the transmitter's restart at start-up.
constexpr auto kStartUpSettle = std::chrono::seconds(6);
// A run that has not ended by then is stuck.
constexpr auto kRunLimit = std::chrono::minutes(60);
// Shut-down takes a few seconds at most.
constexpr auto kQuitLimit = std::chrono::seconds(30);

// One measure's electrodes (take-outs).
struct Quadrupole {
  int a, b, m, n;
};

struct Task {
  const char* name;
  std::vector<Quadrupole> measures;
};

Task WennerTask() {
  Task task{"Wenner", {}};
  for (int a = 1; a <= kWennerLargestA; ++a) {
    for (int first = 1; first + 3 * a <= kElectrodes; ++first) {
      task.measures.push_back({first, first + 3 * a, first + a, first + 2 * a});
    }
  }
  return task;
}

Task GradientTask() {
  Task task{"multiple gradient", {}};
  for (int span = 3; span < kElectrodes; ++span) {
    for (int a = 1; a + span <= kElectrodes; ++a) {
      for (int m = a + 1; m + 1 < a + span; ++m) {
        if (static_cast<int>(task.measures.size()) == kGradientPoints) return task;
        task.measures.push_back({a, a + span, m, m + 1});
      }
    }
  }
  return task;
}

void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// The line of electrodes and the task's protocol, in the instrument root.
void WriteLayout(const fs::path& root, const Task& task) {
  std::ostringstream spread;
  spread << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Spread>\n  <Name>Bench line</Name>\n"
            "  <PoleMode>NoPol</PoleMode>\n  <Cable>\n    <Name>Cable1</Name>\n    <Id>1</Id>\n"
            "    <X>0</X>\n";
  for (int e = 1; e <= kElectrodes; ++e) {
    spread << "    <Electrode><Id>" << e << "</Id><Name>E" << e << "</Name><X>" << e - 1
           << "</X><Usage>tx rx</Usage><SwitchAddress>" << e << "</SwitchAddress></Electrode>\n";
  }
  spread << "  </Cable>\n</Spread>\n";
  Write(root / "line.xml", spread.str());

  std::ostringstream protocol;
  protocol << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Protocol>\n  <Name>Bench task</Name>\n"
              "  <Arraycode>1</Arraycode>\n  <SpreadFile>line.xml</SpreadFile>\n  <Sequence>\n";
  for (const Quadrupole& q : task.measures) {
    protocol << "    <Measure><Tx>" << q.a << " " << q.b << "</Tx><Rx>" << q.m << " " << q.n
             << "<Channel>1</Channel></Rx></Measure>\n";
  }
  protocol << "  </Sequence>\n</Protocol>\n";
  Write(root / "task.xml", protocol.str());

  Write(root / "quorvane.conf",
        "[Instrument]\nSystemDBPath=" + (root / "system.db").string() + "\nxml_directory=" +
            root.string() + "\n[Projects]\nDirectoryPath=" + (root / "projects").string() +
            "\n[Export]\nDirectoryPath=" + (root / "export").string() +
            "\n[FPGA]\nrbfFilePath=" QV_SOURCE_DIR
            "/data/sim/fpga_s2.rbf\n[Simulator]\nEnabled=1\nDataStorageDirectory=" +
            (root / "hda1").string() +
            "\nResistivityOhmM=100\nChargeability=0.05\nDebyeTauSec=0.1\nTakeOuts=" +
            std::to_string(kElectrodes) + "\nSpacingM=5\nContactOhm=500\n");
}

// VmHWM of a process in MB; -1 when unknown.
double PeakResidentMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

struct QueuedPhase {
  int kind;
  double seconds;
};

// The phase requests of every measure, read from the raw folders' phase-request files.
std::vector<std::vector<QueuedPhase>> QueuedMeasures(const fs::path& projects) {
  std::vector<std::vector<QueuedPhase>> measures;
  for (const auto& entry : fs::recursive_directory_iterator(projects)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".txt") continue;
    if (entry.path().parent_path().parent_path().filename() != "RawData") continue;
    std::vector<QueuedPhase>& phases = measures.emplace_back();
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      // id, kind, name, polarity, duration, samples, stack kind; tab-separated.
      std::vector<std::string> fields;
      std::istringstream split(line);
      for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
      if (fields.size() < 6) continue;
      char* end = nullptr;
      std::strtol(fields[0].c_str(), &end, 10);
      if (end == fields[0].c_str() || *end != '\0') continue;
      phases.push_back({std::atoi(fields[1].c_str()), std::strtod(fields[4].c_str(), nullptr)});
    }
  }
  return measures;
}

// The time from a measure's first switch to its last with no work between the phases: each
// phase switches when the one before has run its time, an ACQDELAY counts from the last
// transmitter switch (IP to POLARITYSWITCH), and a phase without a time leaves no wait.
double PathSeconds(const std::vector<QueuedPhase>& phases) {
  double now = 0, deadline = 0, txSwitch = 0;
  for (const QueuedPhase& phase : phases) {
    now = std::max(now, deadline);
    if (phase.kind >= kPhaseKindIP && phase.kind <= kPhaseKindPolaritySwitch) txSwitch = now;
    const double from = phase.kind == kPhaseKindAcqDelay ? txSwitch : now;
    deadline = phase.seconds > 0 ? from + phase.seconds : now;
  }
  return std::max(now, deadline);
}

int CountKind(const std::vector<std::vector<QueuedPhase>>& measures, int kind) {
  int count = 0;
  for (const auto& phases : measures) {
    for (const QueuedPhase& phase : phases) count += phase.kind == kind ? 1 : 0;
  }
  return count;
}

// Coil pulses to switch the relays of one measure after another on the first board, as the
// board pulses them: every relay whose contact differs from the wanted state, OFF pass before
// ON pass, per drive row up to four columns in one pulse. The current pair sits on buses 0
// and 1, the routed receiver pair of channel 1 on buses 2 and 3 (no joints: everything is on
// the board of the channel inputs), and the joints of buses 0 and 1 are always on.
int CoilPulses(const std::set<int>& from, const std::set<int>& to) {
  const auto pass = [](const std::set<int>& positions) {
    std::array<int, RelayBoard::kDriveRows> columns{};
    for (int position : positions) ++columns[(position - 1) % RelayBoard::kDriveRows];
    int pulses = 0;
    constexpr int kCoilsPerPulse = 4;
    for (int count : columns) pulses += (count + kCoilsPerPulse - 1) / kCoilsPerPulse;
    return pulses;
  };
  std::set<int> off, on;
  std::set_difference(from.begin(), from.end(), to.begin(), to.end(),
                      std::inserter(off, off.end()));
  std::set_difference(to.begin(), to.end(), from.begin(), from.end(), std::inserter(on, on.end()));
  return pass(off) + pass(on);
}

std::set<int> RelaysOn(const Quadrupole& q) {
  const auto position = [](int takeOut, int bus) { return bus + 1 + RelayBoard::kRows * takeOut; };
  return {1, 2, position(q.a, 0), position(q.b, 1), position(q.m, 2), position(q.n, 3)};
}

int TaskCoilPulses(const Task& task) {
  std::set<int> on;  // the coil test at start-up leaves every relay off
  int pulses = 0;
  for (const Quadrupole& q : task.measures) {
    const std::set<int> next = RelaysOn(q);
    pulses += CoilPulses(on, next);
    on = next;
  }
  return pulses;
}

// The wire time of one read-back of every contact of a board at the board's SPI speed, with
// every contact showing its wanted state at the first read: per pass the mode write, per
// position its selection (row and columns at a new column, else the row alone) and one sense
// read, the release write, and the settling after each mode change.
double ReadBackSeconds() {
  constexpr int kCommandBytes = 1;
  constexpr int kWriteBytes = kCommandBytes + 1;
  constexpr int kSelectColumnBytes = kCommandBytes + 4;
  constexpr int kSelectRowBytes = kCommandBytes + 1;
  constexpr int kReadBytes = kCommandBytes + 1;
  constexpr int kBitsPerByte = 8;
  constexpr int kPasses = 2;
  int bytes = 2 * kWriteBytes;
  for (int index = 0; index < RelayBoard::kPositions; ++index) {
    bytes +=
        (index % RelayBoard::kDriveRows == 0 ? kSelectColumnBytes : kSelectRowBytes) + kReadBytes;
  }
  const double passSeconds =
      bytes * kBitsPerByte / static_cast<double>(RelayBoard::kSpiMaxSpeedHz) +
      2 * RelayBoardTiming().readBackSettleUs * 1e-6;
  return kPasses * passSeconds;
}

struct FloorItem {
  const char* what;
  const char* constant;
  double eachSeconds;
  int count;
};

double Seconds(std::chrono::nanoseconds time) {
  return std::chrono::duration<double>(time).count();
}

// The floor of a run, item by item; prints them and answers their sum.
double PrintFloor(const Task& task, const std::vector<std::vector<QueuedPhase>>& measures) {
  double pathSeconds = 0;
  for (const auto& phases : measures) pathSeconds += PathSeconds(phases);
  const TxLinkTiming link;
  const RelayBoardTiming relay;
  const double pulseSeconds =
      (relay.pulseUs + relay.driverModeDropUs + relay.driverReleaseUs) * 1e-6;
  const int measureCount = static_cast<int>(measures.size());
  const std::vector<FloorItem> items = {
      {"transmitter restart: standby to reset", "TxLinkTiming::restartPause",
       Seconds(link.restartPause), 1},
      {"transmitter restart: pause after M_RESET", "TxLinkTiming::resetPause",
       Seconds(link.resetPause), 1},
      {"transmitter mode change after M_INIT (Init)", "SimTxController::kDefaultModeChangeTime",
       Seconds(SimTxController::kDefaultModeChangeTime), CountKind(measures, kPhaseKindInit)},
      {"transmitter automatic set-up (TXSetup)", "SimTxController::kDefaultSetupTime",
       Seconds(SimTxController::kDefaultSetupTime), CountKind(measures, kPhaseKindTxSetup)},
      {"relay coil pulse with driver release",
       "RelayBoardTiming::pulseUs+driverModeDropUs+driverReleaseUs", pulseSeconds,
       TaskCoilPulses(task)},
      // A board's job applies its list, which ends with a read-back of every contact, and
      // then reads them all back once more.
      {"relay contact read-back, twice per measure",
       "RelayBoard::kSpiMaxSpeedHz, RelayBoardTiming::readBackSettleUs", ReadBackSeconds(),
       2 * measureCount},
  };
  const char* pathConstant = "AcqSettings phase times, Sequencer::RunPhase deadlines";
  std::printf("  floor: %-44s %-58s %4d x %6.4f = %6.2f s\n", "phases on each measure's path",
              pathConstant, measureCount, measureCount > 0 ? pathSeconds / measureCount : 0.0,
              pathSeconds);
  double floorSeconds = pathSeconds;
  for (const FloorItem& item : items) {
    std::printf("  floor: %-44s %-58s %4d x %6.4f = %6.2f s\n", item.what, item.constant,
                item.count, item.eachSeconds, item.count * item.eachSeconds);
    floorSeconds += item.count * item.eachSeconds;
  }
  return floorSeconds;
}

// How the run went, from the project database: data points marked 1 and the run's last
// event-log line.
void PrintOutcome(const fs::path& database) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    std::printf("project database not readable\n");
    return;
  }
  const auto text = [db](const char* sql) {
    std::string out;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW && sqlite3_column_text(query, 0) != nullptr) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    }
    sqlite3_finalize(query);
    return out;
  };
  std::printf("data points measured                %8s of %s\n",
              text("SELECT COUNT(*) FROM DP_ABMN WHERE Ready = 1;").c_str(),
              text("SELECT COUNT(*) FROM DP_ABMN;").c_str());
  std::printf("run ended with                      %s\n",
              text("SELECT WhatEnglish FROM Log WHERE WhatEnglish LIKE 'Measuring %' "
                   "ORDER BY ID DESC LIMIT 1;")
                  .c_str());
}

// What a run of one task came to; ok false when it failed.
struct RunFigures {
  bool ok = false;
  std::string loadAtStart;
  double wallOverFloor = 0;
  double wallOverQueued = 0;
  double peakMb = 0;
};

// Runs one task with the program in a fresh instrument root and prints its figures.
RunFigures RunTask(const Task& task, const std::string& programPath) {
  RunFigures figures;
  char pattern[] = "/tmp/qv_survey_bench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return figures;
  }
  const fs::path root = pattern;
  WriteLayout(root, task);
  std::printf("\nSurvey benchmark: %zu %s data points, default phase times, program %s\n",
              task.measures.size(), task.name, programPath.c_str());
  std::fflush(stdout);

  bool ok = true;
  {
    ConsoleProgram program(
        programPath, {"--no_gui", "--raw", "-c", (root / "quorvane.conf").string()}, root, "");
    const auto deadline = Clock::now() + kRunLimit;
    const auto ask = [&](const std::string& line, const std::string& answer) {
      const size_t from = program.Size();
      program.Send(line);
      return program.WaitFor(answer, from, deadline) != std::string::npos;
    };
    if (!ask("P Bench", "Created project:") ||
        !ask("T Line,line.xml,task.xml,5,1,1,0,0,0", "Created task (ID = ")) {
      std::fprintf(stderr, "the task could not be made\n");
      ok = false;
    } else {
      // The transmitter's restart at the end of start-up (before the console's first prompt)
      // pauses its link for a while; a crew starts a survey later than that, and the run's own
      // reset is still measured.
      std::this_thread::sleep_for(kStartUpSettle);
      const std::string loadBefore = LoadAverages();
      const size_t from = program.Size();
      const auto start = Clock::now();
      program.Send("m");
      const size_t end = program.WaitFor("Measuring stopped!", from, deadline);
      const double wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
      const double peakMb = PeakResidentMb(program.Pid());
      if (!program.Quit(kQuitLimit)) {
        std::printf("(the program had not ended %lld s after Q: killed)\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::seconds>(kQuitLimit).count()));
      }
      if (end == std::string::npos) {
        std::fprintf(stderr, "the run did not end within the limit\n");
        ok = false;
      } else {
        const auto measures = QueuedMeasures(root / "projects");
        double queued = 0;
        for (const auto& phases : measures) {
          for (const QueuedPhase& phase : phases) queued += phase.seconds;
        }
        const double floor = PrintFloor(task, measures);
        std::printf("load average (1, 5, 15 min)         %s at m, %s at the end\n",
                    loadBefore.c_str(), LoadAverages().c_str());
        std::printf("processors the run may use          %8d of %u\n", AllowedProcessors(),
                    std::thread::hardware_concurrency());
        std::printf("wall time m -> \"Measuring stopped!\"  %8.2f s\n", wallSeconds);
        std::printf("queued phases (%3zu measures)        %8.2f s\n", measures.size(), queued);
        std::printf("floor of the task                   %8.2f s   (%.3f x the queued phases)\n",
                    floor, queued > 0 ? floor / queued : 0.0);
        std::printf("overhead ratio (wall / queued)      %8.3f\n",
                    queued > 0 ? wallSeconds / queued : 0.0);
        std::printf("wall over floor (wall / floor)      %8.3f   (goal <= %.2f)\n",
                    floor > 0 ? wallSeconds / floor : 0.0, kFloorGoal);
        if (!measures.empty()) {
          std::printf("per measure: wall %.3f s, floor %.3f s\n",
                      wallSeconds / static_cast<double>(measures.size()),
                      floor / static_cast<double>(measures.size()));
        }
        std::printf("peak resident memory (VmHWM)        %8.1f MB\n", peakMb);
        std::printf("memory ratio                        %8.3f   (goal <= 1, %.0f MB)\n",
                    peakMb / kMemoryGoalMb, kMemoryGoalMb);
        PrintOutcome(root / "projects" / "Bench" / "project.db");
        figures.loadAtStart = loadBefore;
        figures.wallOverFloor = floor > 0 ? wallSeconds / floor : 0.0;
        figures.wallOverQueued = queued > 0 ? wallSeconds / queued : 0.0;
        figures.peakMb = peakMb;
      }
    }
  }
  std::fflush(stdout);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  figures.ok = ok;
  return figures;
}

void PrintSummary(const Task& task, int busy, const std::vector<std::string>& labels,
                  const std::vector<RunFigures>& runs) {
  std::printf("\n%zu %s points on %d processors with %d busy processes added:\n",
              task.measures.size(), task.name, AllowedProcessors(), busy);
  std::printf("  %-8s %-18s %14s %14s %10s\n", "", "load at m", "wall / floor", "wall / queued",
              "VmHWM MB");
  for (size_t i = 0; i < runs.size(); ++i) {
    if (!runs[i].ok) {
      std::printf("  %-8s (the run failed)\n", labels[i].c_str());
      continue;
    }
    std::printf("  %-8s %-18s %14.3f %14.3f %10.1f\n", labels[i].c_str(),
                runs[i].loadAtStart.c_str(), runs[i].wallOverFloor, runs[i].wallOverQueued,
                runs[i].peakMb);
  }
  std::printf("  goal: wall / floor <= %.2f, VmHWM <= %.0f MB\n", kFloorGoal, kMemoryGoalMb);
}

}  // namespace

int main(int argc, char** argv) {
  int only = 0;
  int load = 0;
  std::vector<std::string> labels, programs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--before" && i + 1 < argc) {
      labels.push_back("before");
      programs.push_back(fs::absolute(argv[++i]).string());
    } else if (arg == "--load" && i + 1 < argc) {
      load = std::atoi(argv[++i]);
    } else {
      only = std::atoi(arg.c_str());
    }
  }
  labels.push_back(programs.empty() ? "this" : "after");
  programs.push_back(QV_PROGRAM);
  const BusyLoad busy(load);
  std::printf("busy processes added: %d\n", busy.Count());
  bool ok = true;
  std::vector<Task> tasks;
  if (only == 0 || only == 30) tasks.push_back(WennerTask());
  if (only == 0 || only == kGradientPoints) tasks.push_back(GradientTask());
  for (const Task& task : tasks) {
    std::vector<RunFigures> runs;
    for (const std::string& program : programs) {
      runs.push_back(RunTask(task, program));
      ok = runs.back().ok && ok;
    }
    PrintSummary(task, busy.Count(), labels, runs);
  }
  return ok ? 0 : 1;
}
