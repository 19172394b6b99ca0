// Whole surveys on the simulated instrument: the program runs as a child with a fresh
// instrument root and is driven through its console as a crew would run it headless; the
// simulator stands on a homogeneous ground with a Debye polarisation and the faults of each
// case, all from the configuration. Afterwards the project database is read directly, and
// every expected value comes from the ground's own parameters and the electrode positions of
// the spread, never from the program's geometry code.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <wx/string.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/config.h"
#include "engine/raw_files.h"
#include "export/export_text.h"
#include "store/project.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
// After the toolkit's SQLite wrapper, whose enumerators the C header's macros would replace.
#include <sqlite3.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kProgram = std::string(QV_BINARY_DIR) + "/src/quorvane";
const fs::path kData = fs::path(QV_TEST_DATA_DIR) / "e2e";
// A run that has not ended by then is stuck: the child is killed and the test fails. Each
// measuring run of a program counts from its own start.
constexpr auto kRunLimit = std::chrono::seconds(110);
constexpr double kPi = 3.14159265358979323846;

// The ground of every case.
constexpr double kRhoOhmM = 100;
constexpr double kChargeability = 0.1;
constexpr double kTauSec = 0.02;
constexpr double kSpacingM = 2;
constexpr double kContactOhm = 500;
// The phase times and IP windows of short_phases.xml.
constexpr double kSampleRateHz = 1000;
constexpr double kAcqDelaySec = 0.1;
constexpr double kAcqTimeSec = 0.1;
const std::vector<double> kIpWindowsSec = {0.02, 0.02, 0.02, 0.04};

// Data-type ids of the value rows.
constexpr int kTypeSp = 1;
constexpr int kTypeApparentResistivity = 2;
constexpr int kTypeIp = 3;
constexpr int kTypeResistance = 5;
constexpr int kTypeCurrent = 6;
constexpr int kTypeResistanceVoltage = 7;
// The current row's channel: the transmitter's current monitor.
constexpr int kCurrentChannel = 14;

// Electrode numbers of a data point. Electrode e of the short spread is at grid position
// e - 1, the task's spacing apart: (e - 1) * spacing metres along the line.
struct Abmn {
  int a, b, m, n;
  bool Uses(int electrode) const {
    return a == electrode || b == electrode || m == electrode || n == electrode;
  }
};
int Grid(int electrode) { return electrode - 1; }
double X(int electrode) { return Grid(electrode) * kSpacingM; }

// K of a surface array on a homogeneous half-space.
double GeometricFactor(const Abmn& p) {
  const auto inverse = [](int from, int to) { return 1 / std::fabs(X(from) - X(to)); };
  return 2 * kPi / (inverse(p.a, p.m) - inverse(p.b, p.m) - inverse(p.a, p.n) + inverse(p.b, p.n));
}

const std::vector<Abmn> kWenner = {
    {1, 4, 2, 3}, {3, 6, 4, 5}, {5, 8, 6, 7}, {1, 7, 3, 5}, {2, 8, 4, 6}};
const std::vector<Abmn> kDipoleDipole = {{2, 1, 3, 4}, {2, 1, 4, 5}, {2, 1, 5, 6},
                                         {4, 3, 5, 6}, {4, 3, 6, 7}, {4, 3, 7, 8}};

// The model's IP window n: the Debye decay after a pulse of onSec, averaged over the window's
// time after switch-off (shifted by shiftSec), over the voltage the RES reading averaged.
double ModelIp(size_t window, double shiftSec) {
  double start = 0;
  for (size_t i = 0; i < window; ++i) start += kIpWindowsSec[i];
  const double from = start + shiftSec;
  const double to = from + kIpWindowsSec[window];
  // The pulse was on at least for the delay and the RES reading; the reading itself still
  // carried the last of the polarisation's charging.
  const double onSec = kAcqDelaySec + kAcqTimeSec;
  const double charged = 1 - std::exp(-onSec / kTauSec);
  const double decay =
      kTauSec / (to - from) * (std::exp(-from / kTauSec) - std::exp(-to / kTauSec));
  const double resCharging =
      kTauSec / kAcqTimeSec *
      (std::exp(-kAcqDelaySec / kTauSec) - std::exp(-(kAcqDelaySec + kAcqTimeSec) / kTauSec));
  return kChargeability * charged * decay / (1 - kChargeability * resCharging);
}

// ---- The child program ----

class Program : public ChildProgram {
 public:
  Program(const std::vector<std::string>& args, const fs::path& home)
      : ChildProgram(kProgram, args, home), deadline_(Clock::now() + kRunLimit) {}

  // Each measuring run of a program that measures several gets the whole limit.
  void RestartRunLimit() { deadline_ = Clock::now() + kRunLimit; }

  // Waits until text appears in the output after `from` (or until the run limit); gives the
  // position after it, or npos.
  size_t WaitFor(const std::string& text, size_t from = 0) {
    for (;;) {
      const size_t at = Out().find(text, from);
      if (at != std::string::npos) return at + text.size();
      if (Clock::now() > deadline_ || !Read(200)) return std::string::npos;
    }
  }
  // Sends a line and waits for its answer.
  bool Ask(const std::string& line, const std::string& answer) {
    const size_t from = Out().size();
    Send(line);
    return WaitFor(answer, from) != std::string::npos;
  }
  // Waits while the condition is false, reading the output meanwhile.
  bool WaitUntil(const std::function<bool()>& condition) {
    while (!condition()) {
      if (Clock::now() > deadline_) return false;
      Read(100);
    }
    return true;
  }
  // Sends the signal and collects the rest of the output: the exit code, or 128 + the signal
  // that ended it (-1 when it did not end within the run limit).
  int QuitBy(int signal) {
    Signal(signal);
    CloseInput();
    const bool ended = CollectTheEnd();
    const int status = Reap(!ended);
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Quits through the console and collects the rest of the output; the exit code.
  int Quit() {
    Send("Q");
    CloseInput();
    const bool ended = CollectTheEnd();
    const int status = Reap(!ended);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // Reads what it writes until it ends (with its output closed, only waits); false when the
  // run limit passed first.
  bool CollectTheEnd() {
    while (Clock::now() < deadline_) {
      if (Read(200)) continue;
      if (!Alive()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  Clock::time_point deadline_;
};

// ---- The project database, read directly ----

class ProjectDb {
 public:
  explicit ProjectDb(const fs::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
      return;
    }
    sqlite3_busy_timeout(db_, 5000);
  }
  ~ProjectDb() { sqlite3_close(db_); }
  bool IsOpen() const { return db_ != nullptr; }

  // Every row of a query as texts.
  std::vector<std::vector<std::string>> Rows(const std::string& sql) const {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* query = nullptr;
    if (db_ == nullptr || sqlite3_prepare_v2(db_, sql.c_str(), -1, &query, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (db_ ? sqlite3_errmsg(db_) : "no database");
      return rows;
    }
    while (sqlite3_step(query) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(query); ++c) {
        const unsigned char* text = sqlite3_column_text(query, c);
        row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(query);
    return rows;
  }
  int Count(const std::string& sql) const {
    const auto rows = Rows(sql);
    return rows.empty() ? -1 : std::stoi(rows[0][0]);
  }
  std::vector<std::string> Log() const {
    std::vector<std::string> texts;
    for (const auto& row : Rows("SELECT WhatEnglish FROM Log ORDER BY ID;"))
      texts.push_back(row[0]);
    return texts;
  }

 private:
  sqlite3* db_ = nullptr;
};

bool Contains(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(part) != std::string::npos; });
}
int CountOf(const std::vector<std::string>& texts, const std::string& part) {
  return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
    return t.find(part) != std::string::npos;
  }));
}
std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += t + " | ";
  return all;
}

// A stored data point: its id, its mark and the protocol entry its positions belong to.
struct StoredPoint {
  int id;
  int ready;
  Abmn electrodes;
};

// The task's data points, each matched to the entry of `protocol` at its stored grid
// positions.
std::vector<StoredPoint> DataPoints(const ProjectDb& db, int taskId,
                                    const std::vector<Abmn>& protocol) {
  std::vector<StoredPoint> points;
  const auto rows =
      db.Rows("SELECT ID, Ready, APosX, BPosX, MPosX, NPosX FROM DP_ABMN WHERE TaskID = " +
              std::to_string(taskId) + " ORDER BY ID;");
  for (const auto& row : rows) {
    const double a = std::stod(row[2]), b = std::stod(row[3]), m = std::stod(row[4]),
                 n = std::stod(row[5]);
    const auto match = std::find_if(protocol.begin(), protocol.end(), [&](const Abmn& p) {
      return std::fabs(Grid(p.a) - a) < 1e-9 && std::fabs(Grid(p.b) - b) < 1e-9 &&
             std::fabs(Grid(p.m) - m) < 1e-9 && std::fabs(Grid(p.n) - n) < 1e-9;
    });
    if (match == protocol.end()) {
      ADD_FAILURE() << "data point " << row[0] << " at A " << a << " B " << b << " M " << m << " N "
                    << n << " is no point of the protocol";
      continue;
    }
    points.push_back({std::stoi(row[0]), std::stoi(row[1]), *match});
  }
  EXPECT_EQ(protocol.size(), points.size());
  return points;
}

// The value rows of a data point by (type, sequence number): value and deviation.
std::map<std::pair<int, int>, std::pair<double, double>> Values(const ProjectDb& db, int dpid) {
  std::map<std::pair<int, int>, std::pair<double, double>> values;
  for (const auto& row : db.Rows("SELECT DatatypeID, SeqNum, DataValue, DataSDev FROM DPV WHERE "
                                 "DPID = " +
                                 std::to_string(dpid) + " AND Channel < 13;")) {
    values[{std::stoi(row[0]), std::stoi(row[1])}] = {std::stod(row[2]),
                                                      row[3].empty() ? 0 : std::stod(row[3])};
  }
  return values;
}

// ---- One instrument root per test ----

// The test files every instrument root holds.
const char* const kRootFiles[] = {
    "short_spread.xml", "short_rollalong_spread.xml", "short_wenner.xml", "short_dipole_dipole.xml",
    "short_phases.xml", "probe_spread.xml",           "probe_log.xml"};

class Survey : public ::testing::Test {
 protected:
  // The configuration: the instrument root in the test's directory and the simulated field
  // with the given extra "[Simulator]" lines; `extra` holds further sections.
  void Configure(const std::string& simulator = std::string(), const std::string& extra = "") {
    std::ostringstream text;
    text << "[Instrument]\nSystemDBPath=" << (dir_ / "system.db").string()
         << "\nxml_directory=" << dir_.path().string()
         << "\n[Projects]\nDirectoryPath=" << (dir_ / "projects").string()
         << "\n[Export]\nDirectoryPath=" << (dir_ / "export").string()
         << "\n[FPGA]\nrbfFilePath=" QV_SOURCE_DIR "/data/sim/fpga_s2.rbf\n"
         << "[Simulator]\nEnabled=1\nDataStorageDirectory=" << (dir_ / "hda1").string()
         << "\nResistivityOhmM=" << kRhoOhmM << "\nChargeability=" << kChargeability
         << "\nDebyeTauSec=" << kTauSec << "\nTakeOuts=8\nSpacingM=" << kSpacingM
         << "\nContactOhm=" << kContactOhm << "\n"
         << simulator << extra;
    config_ = dir_.WriteFile("quorvane.conf", text.str());
    // The files sit in the instrument root, the program's working directory, so the console
    // lines name them by their bare names.
    for (const char* file : kRootFiles) fs::copy_file(kData / file, dir_ / file);
  }

  std::unique_ptr<Program> Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--no_gui", "-c", config_.string()});
    auto program = std::make_unique<Program>(args, dir_.path());
    EXPECT_TRUE(program->Started());
    return program;
  }

  // A project, a task of the protocol on the short spread at the test spacing, and the
  // settings file with short phases (or another) read by w.
  static void PrepareTask(Program& program, const std::string& name, const std::string& protocol,
                          bool newProject = true,
                          const std::string& settings = "short_phases.xml") {
    if (newProject) {
      ASSERT_TRUE(program.Ask("P Survey", "Created project: Survey")) << program.Err();
    }
    std::ostringstream spacing;
    spacing << kSpacingM;
    ASSERT_TRUE(program.Ask(
        "T " + name + ",short_spread.xml," + protocol + "," + spacing.str() + ",1,1,0,0,0",
        "Created task (ID = "))
        << program.Out();
    ASSERT_TRUE(program.Ask("w " + settings, "Read settings to file"));
  }
  // The short phases in another measure mode, as a settings file in the instrument root.
  std::string ModeSettings(int mode) const {
    const std::string text = TempDir::ReadFile(kData / "short_phases.xml");
    const std::string name = "mode" + std::to_string(mode) + ".xml";
    dir_.WriteFile(name,
                   std::regex_replace(text, std::regex("<MeasureMode>1</MeasureMode>"),
                                      "<MeasureMode>" + std::to_string(mode) + "</MeasureMode>"));
    return name;
  }
  static void Unattended(Program& program) {
    program.Send("s unattendedmode 1");
    ASSERT_TRUE(program.Ask("g unattendedmode", "unattendedmode\t1"));
  }
  // m, then the end of the run as the console reports it.
  static void Measure(Program& program) {
    program.RestartRunLimit();
    const size_t from = program.Out().size();
    program.Send("m");
    const size_t started = program.WaitFor("Measuring running!", from);
    ASSERT_NE(std::string::npos, started) << program.Out() << program.Err();
    ASSERT_NE(std::string::npos, program.WaitFor("Measuring stopped!", started))
        << program.Out() << program.Err();
  }

  // The short Wenner task measured unattended, from its start as the console reports it on;
  // `from` is where the run's output begins.
  void StartAWennerRun(std::unique_ptr<Program>& program, size_t& from) {
    Configure();
    program = Start();
    PrepareTask(*program, "Wenner", "short_wenner.xml");
    Unattended(*program);
    from = program->Out().size();
    program->Send("m");
    ASSERT_NE(std::string::npos, program->WaitFor("Measuring running!", from)) << program->Err();
  }

  fs::path ProjectFile() const { return dir_ / "projects" / "Survey" / "project.db"; }

  // The .txt export of a task, made here from the project as the tasks page makes it; empty
  // when the export fails.
  std::string ExportedText(int taskId) {
    OpenConfig(wxString(config_.string()), wxString((dir_ / "no_global.conf").string()));
    std::string text;
    {
      Project project;
      EXPECT_TRUE(project.OpenDirectory(wxString((dir_ / "projects" / "Survey").string())));
      const fs::path file = dir_ / ("task" + std::to_string(taskId) + ".txt");
      const int result = ExportText(project, taskId, wxString(file.string()));
      EXPECT_EQ(0, result) << "task " << taskId;
      if (result == 0) text = TempDir::ReadFile(file);
      project.Close();
    }
    CloseConfig();
    return text;
  }

  TempDir dir_;
  fs::path config_;
};

// Resistance, apparent resistivity and IP windows (unless the mode has none) of every point
// against the ground, and the current rows of its measure.
void ExpectTheGround(const ProjectDb& db, const std::vector<StoredPoint>& points,
                     bool withIp = true) {
  for (const StoredPoint& point : points) {
    SCOPED_TRACE(testing::Message()
                 << "data point " << point.id << " A" << point.electrodes.a << " B"
                 << point.electrodes.b << " M" << point.electrodes.m << " N" << point.electrodes.n);
    const double k = GeometricFactor(point.electrodes);
    auto values = Values(db, point.id);
    ASSERT_TRUE(values.count({kTypeResistance, 0}));
    ASSERT_TRUE(values.count({kTypeApparentResistivity, 0}));
    const double r = values[{kTypeResistance, 0}].first;
    const double rho = values[{kTypeApparentResistivity, 0}].first;
    EXPECT_NEAR(kRhoOhmM / k, r, 0.01 * std::fabs(kRhoOhmM / k));
    EXPECT_NEAR(k * r, rho, 1e-9 * std::fabs(rho));
    EXPECT_NEAR(kRhoOhmM, rho, 0.01 * kRhoOhmM);
    for (size_t w = 0; withIp && w < kIpWindowsSec.size(); ++w) {
      SCOPED_TRACE(testing::Message() << "IP window " << w);
      const auto found = values.find({kTypeIp, static_cast<int>(w)});
      ASSERT_NE(found, values.end());
      const double expected = ModelIp(w, 0);
      const double sample = 1 / kSampleRateHz;
      const double timing = std::max(std::fabs(ModelIp(w, -sample) - expected),
                                     std::fabs(ModelIp(w, sample) - expected));
      const double noise = 3 * found->second.second;
      EXPECT_NEAR(expected, found->second.first, timing + noise);
    }
    // The current of the measure that marked the point.
    EXPECT_EQ(
        1, db.Count("SELECT COUNT(*) FROM DPV WHERE DatatypeID = " + std::to_string(kTypeCurrent) +
                    " AND Channel = " + std::to_string(kCurrentChannel) +
                    " AND DataValue > 0.001 AND MeasureID = (SELECT MAX(MeasureID) FROM "
                    "DP_MEASURE WHERE DPID = " +
                    std::to_string(point.id) + ");"));
  }
}

TEST_F(Survey, CleanWennerRunMeasuresTheGroundAndRShowsTheLastMeasure) {
  Configure();
  auto program = Start();
  PrepareTask(*program, "Wenner", "short_wenner.xml");
  Measure(*program);
  const size_t from = program->Out().size();
  program->Send("R");
  const size_t shown = program->WaitFor("Showing results for latest measure (id=", from);
  ASSERT_NE(std::string::npos, shown) << program->Out();
  ASSERT_NE(std::string::npos, program->WaitFor("\n>", shown));
  const std::string listing = program->Out().substr(shown);
  EXPECT_EQ(0, program->Quit()) << program->Err();

  ProjectDb db(ProjectFile());
  ASSERT_TRUE(db.IsOpen());
  const std::vector<StoredPoint> points = DataPoints(db, 1, kWenner);
  for (const StoredPoint& p : points) EXPECT_EQ(1, p.ready) << "data point " << p.id;
  const std::vector<std::string> log = db.Log();
  EXPECT_TRUE(Contains(log, "Measuring Started. (5 data points requested.)")) << Joined(log);
  EXPECT_TRUE(Contains(log, "Measuring done")) << Joined(log);
  ExpectTheGround(db, points);

  // R lists the last measure with its values.
  const int lastMeasure = db.Count("SELECT MAX(MeasureID) FROM DPV WHERE TaskID = 1;");
  EXPECT_EQ(0, listing.rfind(std::to_string(lastMeasure) + ")", 0)) << listing;
  for (const char* type : {"Res dV", "Resistance", "App.Res", "IP dV", "Current"}) {
    EXPECT_NE(std::string::npos, listing.find(type)) << type << "\n" << listing;
  }

  // The transmitter's own report keeps its output voltage in an SP row of channel 0; the
  // text export of this task without SP names none.
  EXPECT_GT(db.Count("SELECT COUNT(*) FROM DPV WHERE Channel = 0 AND DatatypeID = " +
                     std::to_string(kTypeSp) + ";"),
            0);
  const std::string text = ExportedText(1);
  EXPECT_NE(std::string::npos,
            text.find("Measurement mode:           resistance dV resistance apparent resistivity "
                      "\r\n"))
      << text;
  EXPECT_EQ(std::string::npos, text.find("SP(V)")) << text;
}

TEST_F(Survey, CleanDipoleDipoleRunMeasuresThreePairsAtOnce) {
  Configure();
  auto program = Start();
  PrepareTask(*program, "DipoleDipole", "short_dipole_dipole.xml");
  Measure(*program);
  EXPECT_EQ(0, program->Quit()) << program->Err();

  ProjectDb db(ProjectFile());
  ASSERT_TRUE(db.IsOpen());
  const std::vector<StoredPoint> points = DataPoints(db, 1, kDipoleDipole);
  for (const StoredPoint& p : points) EXPECT_EQ(1, p.ready) << "data point " << p.id;
  const std::vector<std::string> log = db.Log();
  EXPECT_TRUE(Contains(log, "Measuring Started. (6 data points requested.)")) << Joined(log);
  EXPECT_TRUE(Contains(log, "Measuring done")) << Joined(log);
  ExpectTheGround(db, points);
  // Two measures of three pairs: one group each.
  EXPECT_EQ(2, db.Count("SELECT COUNT(DISTINCT MeasureID) FROM DP_MEASURE;"));
}

// ---- Self potential ----

// The take-outs' self potentials (mV, by take-out number) and the drift they share. The pair
// of take-outs 3 and 4 stands near the top of the most sensitive range: with its dipole
// potential on top, its channel's RES phases need the next range, while its SP does not.
const std::vector<double> kSelfPotentialMv = {-20, 15, 2300, -10, 5, 60, -25, 40};
constexpr double kSpDriftMvPerS = 0.2;
// An SP value may miss the ground by 1 % or by this, whichever is larger.
constexpr double kSpToleranceV = 5e-6;

// The ground's V(M) - V(N) without current: the drift is common and cancels.
double GroundSp(const Abmn& p) {
  return (kSelfPotentialMv[p.m - 1] - kSelfPotentialMv[p.n - 1]) / 1000;
}

// Modes 3 (SP), 4 (SP, RES) and 5 (SP, RES, IP), one task each in one run: every measure
// stores the ground's SP on every channel, the current modes their apparent resistivity too.
TEST_F(Survey, SelfPotentialOfEveryChannelInEveryModeThatMeasuresIt) {
  std::ostringstream field;
  field << "SelfPotentialMv=";
  for (size_t i = 0; i < kSelfPotentialMv.size(); ++i)
    field << (i ? "," : "") << kSelfPotentialMv[i];
  field << "\nSelfPotentialDriftMvPerS=" << kSpDriftMvPerS << "\n";
  Configure(field.str());
  const int modes[] = {3, 4, 5};
  auto program = Start();
  for (size_t i = 0; i < std::size(modes); ++i) {
    PrepareTask(*program, "Mode" + std::to_string(modes[i]), "short_dipole_dipole.xml", i == 0,
                ModeSettings(modes[i]));
    Measure(*program);
  }
  EXPECT_EQ(0, program->Quit()) << program->Err();
  ProjectDb db(ProjectFile());
  ASSERT_TRUE(db.IsOpen());
  for (size_t i = 0; i < std::size(modes); ++i) {
    const int mode = modes[i];
    const int taskId = static_cast<int>(i) + 1;
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    const std::vector<StoredPoint> points = DataPoints(db, taskId, kDipoleDipole);
    int otherRanges = 0;  // SP rows whose range is not that of the Res dV row beside them
    for (const StoredPoint& point : points) {
      SCOPED_TRACE(testing::Message() << "data point " << point.id << " M" << point.electrodes.m
                                      << " N" << point.electrodes.n);
      EXPECT_EQ(1, point.ready);
      // Each measure that marked the point: one SP row on its channel, and the range of its
      // Res dV row.
      const auto rows = db.Rows(
          "SELECT m.MeasureID, sp.DataValue, sp.ADRange, dv.ADRange FROM DP_MEASURE m"
          " LEFT JOIN DPV sp ON sp.DPID = m.DPID AND sp.MeasureID = m.MeasureID AND"
          " sp.DatatypeID = " +
          std::to_string(kTypeSp) +
          " AND sp.Channel BETWEEN 1 AND 12 LEFT JOIN DPV dv ON dv.DPID = m.DPID AND"
          " dv.MeasureID = m.MeasureID AND dv.DatatypeID = " +
          std::to_string(kTypeResistanceVoltage) +
          " AND dv.Channel BETWEEN 1 AND 12 WHERE m.DPID = " + std::to_string(point.id) + ";");
      ASSERT_FALSE(rows.empty());
      for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "measure " << row[0]);
        ASSERT_FALSE(row[1].empty()) << "no SP row";
        const double expected = GroundSp(point.electrodes);
        EXPECT_NEAR(expected, std::stod(row[1]),
                    std::max(0.01 * std::fabs(expected), kSpToleranceV));
        if (!row[3].empty() && row[2] != row[3]) ++otherRanges;
      }
    }
    if (mode != 3) {
      EXPECT_GT(otherRanges, 0) << "no measure sampled its SP and RES with different ranges";
      ExpectTheGround(db, points, mode == 5);
    }
  }

  // The text export of the mode-5 task names SP and resistances and has columns of both.
  const std::string text = ExportedText(3);
  EXPECT_NE(std::string::npos,
            text.find("Measurement mode:           resistance dV resistance apparent resistivity "
                      "SP\r\n"))
      << text;
  for (const char* column : {"\tSP(V)\t", "\tR(Ohm)\t", "\tApp.R(Ohmm)\t"}) {
    EXPECT_NE(std::string::npos, text.find(column)) << column;
  }
}

// ---- Faults, from the simulator's configuration ----

struct FaultCase {
  const char* name;
  const char* simulator;  // extra "[Simulator]" lines
  const char* extra;      // further sections
  bool unattended;
  // The mark a data point gets, by its electrodes.
  std::function<int(const Abmn&)> mark;
  std::vector<std::string> logged;
  std::vector<std::string> notLogged;
};

// Electrode 1 is a current electrode wherever the Wenner protocol uses it.
constexpr int kDryElectrode = 1;

const FaultCase kFaults[] = {
    {"ElectrodeWithoutContact",
     "NoContact=1\n",
     "",
     true,
     [](const Abmn& p) { return p.Uses(kDryElectrode) ? 17 : 1; },
     {"Load resistance too high or No contact?", "Measuring done"},
     {"Measuring Stopped"}},
    {"FaultClearingAfterOneAttempt",
     "UnstableTxSetups=1\n",
     "[TX]\nCheckNotRegulating=1\n",
     true,
     [](const Abmn&) { return 1; },
     {"Current transmission not stable.", "Measuring done"},
     {"Too many"}},
    {"SameFaultOnEveryAttempt",
     "UnstableTxSetups=-1\n",
     "[TX]\nCheckNotRegulating=1\n",
     true,
     [](const Abmn&) { return 0; },
     {"Too many not stable transmission", "Measuring Stopped (5 data points remaining)."},
     {"Measuring done"}},
    {"ElectrodeWithoutContactAttended",
     "NoContact=1\n",
     "",
     false,
     [](const Abmn&) { return 0; },
     {"Measure error with no operator to answer it: measuring stopped",
      "Measuring Stopped (5 data points remaining)."},
     {"Measuring done"}},
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class SurveyFault : public Survey, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SurveyFault, MarksAndLogLines) {
  const FaultCase& fault = GetParam();
  Configure(fault.simulator, fault.extra);
  auto program = Start();
  PrepareTask(*program, "Wenner", "short_wenner.xml");
  if (fault.unattended) Unattended(*program);
  // The run ends by itself, whatever the fault: nobody answers a question here.
  Measure(*program);
  EXPECT_EQ(0, program->Quit()) << program->Err();

  ProjectDb db(ProjectFile());
  ASSERT_TRUE(db.IsOpen());
  const std::vector<std::string> log = db.Log();
  for (const StoredPoint& p : DataPoints(db, 1, kWenner)) {
    EXPECT_EQ(fault.mark(p.electrodes), p.ready)
        << "data point " << p.id << " A" << p.electrodes.a << " B" << p.electrodes.b << "\n"
        << Joined(log);
  }
  for (const std::string& line : fault.logged)
    EXPECT_TRUE(Contains(log, line)) << line << "\n" << Joined(log);
  for (const std::string& line : fault.notLogged)
    EXPECT_FALSE(Contains(log, line)) << line << "\n" << Joined(log);
}

INSTANTIATE_TEST_SUITE_P(Faults, SurveyFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Stopping and going on ----

TEST_F(Survey, MDuringARunStopsItAtTheNextGroupAndASecondMFinishesTheTask) {
  Configure();
  auto program = Start();
  PrepareTask(*program, "Wenner", "short_wenner.xml");
  const size_t from = program->Out().size();
  program->Send("m");
  ASSERT_NE(std::string::npos, program->WaitFor("Measuring running!", from));
  // Stop once the first group is marked.
  ASSERT_TRUE(program->WaitUntil([this] {
    ProjectDb db(ProjectFile());
    return db.Count("SELECT COUNT(*) FROM DP_ABMN WHERE Ready <> 0;") > 0;
  }));
  ASSERT_TRUE(program->Ask("m", "Stopping measuring process.."));
  ASSERT_NE(std::string::npos, program->WaitFor("Measuring stopped!", from)) << program->Err();
  int remaining = 0;
  {
    ProjectDb db(ProjectFile());
    remaining = db.Count("SELECT COUNT(*) FROM DP_ABMN WHERE Ready = 0;");
    EXPECT_GT(remaining, 0);
    EXPECT_LT(remaining, static_cast<int>(kWenner.size()));
    EXPECT_EQ(static_cast<int>(kWenner.size()) - remaining,
              db.Count("SELECT COUNT(*) FROM DP_ABMN WHERE Ready = 1;"));
    const std::vector<std::string> log = db.Log();
    EXPECT_TRUE(Contains(
        log, "Measuring Stopped (" + std::to_string(remaining) + " data points remaining)."))
        << Joined(log);
    EXPECT_FALSE(Contains(log, "Measuring done")) << Joined(log);
  }

  const size_t again = program->Out().size();
  ASSERT_TRUE(program->Ask("m", "Starting measuring process (continue).."));
  ASSERT_NE(std::string::npos, program->WaitFor("Measuring stopped!", again)) << program->Err();
  EXPECT_EQ(0, program->Quit()) << program->Err();
  ProjectDb db(ProjectFile());
  for (const StoredPoint& p : DataPoints(db, 1, kWenner)) EXPECT_EQ(1, p.ready) << p.id;
  const std::vector<std::string> log = db.Log();
  EXPECT_TRUE(Contains(
      log, "Measuring Started. (" + std::to_string(remaining) + " data points requested.)"))
      << Joined(log);
  EXPECT_EQ(1, CountOf(log, "Measuring done")) << Joined(log);
}

// ---- Commands right after m, a quit during a run, the longest settings ----

// The database as a run must leave it, however it ended: intact, no point marked measured
// without values and none with values left unmarked.
void ExpectNoPointLost(const ProjectDb& db) {
  EXPECT_EQ("ok", db.Rows("PRAGMA integrity_check;")[0][0]);
  EXPECT_EQ(0, db.Count("SELECT COUNT(*) FROM DP_ABMN d WHERE Ready = 1 AND NOT EXISTS "
                        "(SELECT 1 FROM DPV v WHERE v.DPID = d.ID);"));
  EXPECT_EQ(0, db.Count("SELECT COUNT(*) FROM DP_ABMN d WHERE Ready = 0 AND EXISTS "
                        "(SELECT 1 FROM DPV v WHERE v.DPID = d.ID);"));
}

// How often each command of the race table is tried; QV_RACE_REPETITIONS asks for more.
int RaceRepetitions() {
  const char* text = std::getenv("QV_RACE_REPETITIONS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 1;
}

constexpr const char* kRefusedText = "**** Error: Measurement is running. Request cancelled!";

// m and a second command in one write: the second is refused (or, for m and Q, stops the run)
// from the moment m was taken, never crashes the program, and the run loses no point.
TEST_F(Survey, CommandsRightAfterMAreRefusedOrStopTheRunAndLoseNoPoint) {
  struct Row {
    const char* legend;
    const char* command;
    bool refused;
  };
  const Row rows[] = {
      {"new project", "P Other", true},
      {"new task", "T Other,short_spread.xml,short_dipole_dipole.xml,2,1,1,0,0,0", true},
      {"new station", "S", true},
      {"settings file", "w short_phases.xml", true},
      {"second m", "m", false},
      {"quit", "Q", false},
  };
  const int repetitions = RaceRepetitions();
  for (const Row& r : rows) {
    for (int i = 0; i < repetitions; ++i) {
      SCOPED_TRACE(testing::Message() << r.legend << ", try " << i);
      // A fresh instrument root in the same directory.
      fs::remove_all(dir_ / "projects");
      fs::remove(dir_ / "system.db");
      for (const char* file : kRootFiles) fs::remove(dir_ / file);
      Configure();
      auto program = Start();
      PrepareTask(*program, "Wenner", "short_wenner.xml");
      Unattended(*program);
      program->Send(std::string("m\n") + r.command);
      if (r.refused) {
        ASSERT_TRUE(program->WaitUntil([&] {
          return program->Err().find(kRefusedText) != std::string::npos;
        })) << program->Err();
      }
      EXPECT_EQ(0, program->Quit()) << program->Err();
      EXPECT_EQ(std::string::npos, program->Err().find("not terminated")) << program->Err();
      ProjectDb db(ProjectFile());
      ASSERT_TRUE(db.IsOpen());
      ExpectNoPointLost(db);
      // Only the task of the survey: a refused T made none.
      EXPECT_EQ(1, db.Count("SELECT COUNT(*) FROM Tasks;"));
    }
  }
}

// What a quit during a run leaves: no point lost, the run's end logged, and one "Quit".
void ExpectARunEndedByAQuit(const ProjectDb& db) {
  ExpectNoPointLost(db);
  const std::vector<std::string> log = db.Log();
  EXPECT_TRUE(Contains(log, "Measuring Stopped (") || Contains(log, "Measuring done"))
      << Joined(log);
  EXPECT_EQ(1, CountOf(log, "Quit")) << Joined(log);
}

// Q during a run stops it as m does, logs what it left, and every thread ends with the
// program.
TEST_F(Survey, QDuringARunStopsItLogsItAndEndsEveryThread) {
  std::unique_ptr<Program> program;
  size_t from = 0;
  ASSERT_NO_FATAL_FAILURE(StartAWennerRun(program, from));
  EXPECT_EQ(0, program->Quit()) << program->Err();
  EXPECT_NE(std::string::npos, program->Out().find("Measuring stopped!", from)) << program->Out();
  EXPECT_EQ(std::string::npos, program->Err().find("not terminated")) << program->Err();
  ProjectDb db(ProjectFile());
  ASSERT_TRUE(db.IsOpen());
  ExpectARunEndedByAQuit(db);
}

// A terminating signal (kill or a service manager's stop; Ctrl+C and the terminal closed take
// the same way, as the GUI program's test shows for SIGINT) quits the program as Q does: a run
// stops and its stop is logged, "Quit" is logged with the signal's name, the configuration is
// written whole and the program ends promptly, with status 0. Also when Ctrl+C has ended the
// reader its output was piped to (`run.sh 2>&1 | tee run.log`): what it writes then goes
// nowhere, and the quit goes on all the same.
struct SignalQuit {
  const char* name;
  int signal;
  const char* signalName;  // as the event log names it
  bool duringARun;
  bool readerGone;  // its standard output and error lost their reader before the signal
};

class SurveySignalQuit : public Survey, public ::testing::WithParamInterface<SignalQuit> {};

TEST_P(SurveySignalQuit, QuitsAsQDoes) {
  const SignalQuit& row = GetParam();
  // A quit takes a few seconds; the run left going took over 20.
  constexpr auto kQuitLimit = std::chrono::seconds(10);
  std::unique_ptr<Program> program;
  size_t from = 0;
  if (row.duringARun) {
    ASSERT_NO_FATAL_FAILURE(StartAWennerRun(program, from));
  } else {
    Configure();
    program = Start();
    ASSERT_NO_FATAL_FAILURE(PrepareTask(*program, "Wenner", "short_wenner.xml"));
  }
  if (row.readerGone) program->CloseOutput();
  const auto quit = Clock::now();
  EXPECT_EQ(0, program->QuitBy(row.signal)) << program->Err();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - quit).count(),
            std::chrono::duration_cast<std::chrono::milliseconds>(kQuitLimit).count())
      << program->Err();
  if (!row.readerGone) {
    EXPECT_NE(std::string::npos, program->Out().find("Quorvane exit...\n")) << program->Out();
    EXPECT_EQ(std::string::npos, program->Err().find("Software exception")) << program->Err();
  }
  ProjectDb db(ProjectFile());
  ASSERT_TRUE(db.IsOpen());
  if (row.duringARun) {
    ExpectARunEndedByAQuit(db);
  } else {
    ExpectNoPointLost(db);
  }
  EXPECT_EQ(1, db.Count("SELECT COUNT(*) FROM Log WHERE WhatEnglish = 'Quit';"))
      << Joined(db.Log());
  EXPECT_EQ(1, db.Count("SELECT COUNT(*) FROM Log WHERE WhatEnglish = 'Quit' AND SourceID = '" +
                        std::string(row.signalName) + "';"))
      << "logged with the signal's name";
  // Sections the program writes only at its exit: the transmitter's options and the receiver
  // channels' calibration.
  const std::string config = TempDir::ReadFile(config_);
  for (const char* section : {"[TX]\n", "[Receiver/Channel0000_RangeC00]\n"})
    EXPECT_NE(std::string::npos, config.find(section)) << section << "\n" << config;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SurveySignalQuit,
    ::testing::Values(SignalQuit{"SigtermDuringARun", SIGTERM, "SIGTERM", true, false},
                      SignalQuit{"SigintDuringARunReaderGone", SIGINT, "SIGINT", true, true},
                      SignalQuit{"SigintIdleReaderGone", SIGINT, "SIGINT", false, true}),
    [](const ::testing::TestParamInfo<SignalQuit>& info) { return std::string(info.param.name); });

// A second signal while the quit that the first asked for goes on (here it waits for the run
// to stop) ends the process at once, with 128 + the signal as its exit status.
TEST_F(Survey, ASecondSignalEndsTheQuitAtOnce) {
  std::unique_ptr<Program> program;
  size_t from = 0;
  ASSERT_NO_FATAL_FAILURE(StartAWennerRun(program, from));
  program->Signal(SIGTERM);
  // The handler says so on standard error at once.
  ASSERT_TRUE(program->WaitUntil([&] {
    return program->Err().find("## SIGTERM: quitting the application ##") != std::string::npos;
  })) << program->Out()
      << program->Err();
  EXPECT_EQ(128 + SIGTERM, program->QuitBy(SIGTERM)) << program->Err();
  EXPECT_TRUE(WIFEXITED(program->Status())) << "ended by the program, not by the signal";
}

// The longest settings the pages offer (300 stacks of the longest phases, twenty IP windows)
// would take hours; m stops the run within five seconds wherever it stands: in the
// transmitter's restart at the start of the first measure (a link pause of 5 s), or once the
// samples flow, in the set-up and the first long phases with the current on. The time runs
// from the moment the stopping m is sent until the console says the run has stopped.
TEST_F(Survey, MStopsARunOfTheLongestSettingsWithinFiveSeconds) {
  struct Row {
    const char* legend;
    bool samplesFlow;  // stop once the measure's raw file has data, not when it has begun
  };
  const Row rows[] = {
      {"in the transmitter's restart", false},
      {"with the current on", true},
  };
  std::string windows = "0";
  for (int w = 0; w < 20; ++w) windows += " 0.4";
  const std::string longest =
      "<Settings><Acq_DelaySec>4.1</Acq_DelaySec><Acq_TimeSec>4.1</Acq_TimeSec>"
      "<IP_OffTimeSec>8</IP_OffTimeSec><StackLimitsLow>300</StackLimitsLow>"
      "<StackLimitsHigh>300</StackLimitsHigh><MeasureMode>1</MeasureMode>"
      "<IP_WindowSecList>" +
      windows + "</IP_WindowSecList></Settings>";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    fs::remove_all(dir_ / "projects");
    fs::remove(dir_ / "system.db");
    for (const char* file : kRootFiles) fs::remove(dir_ / file);
    Configure();
    auto program = Start({"--raw"});
    PrepareTask(*program, "Wenner", "short_wenner.xml");
    dir_.WriteFile("longest.xml", longest);
    ASSERT_TRUE(program->Ask("w longest.xml", "Read settings to file"));
    const size_t from = program->Out().size();
    program->Send("m");
    ASSERT_NE(std::string::npos, program->WaitFor("Measuring running!", from)) << program->Err();
    ASSERT_TRUE(program->WaitUntil([&] {
      if (r.samplesFlow) {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(dir_ / "projects", error)) {
          if (entry.path().extension() == ".raw" && entry.is_regular_file(error) &&
              entry.file_size(error) > 0 && !error)
            return true;
        }
        return false;
      }
      ProjectDb db(ProjectFile());
      return db.Count("SELECT COUNT(*) FROM Measures;") > 0;
    }));
    const Clock::time_point stop = Clock::now();
    ASSERT_TRUE(program->Ask("m", "Stopping measuring process.."));
    ASSERT_NE(std::string::npos, program->WaitFor("Measuring stopped!", from)) << program->Err();
    const double seconds = std::chrono::duration<double>(Clock::now() - stop).count();
    std::printf("%s: stopped %.2f s after m\n", r.legend, seconds);
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(0, program->Quit()) << program->Err();
    ProjectDb db(ProjectFile());
    ExpectNoPointLost(db);
    EXPECT_EQ(0, db.Count("SELECT COUNT(*) FROM DP_ABMN WHERE Ready <> 0;"));
    EXPECT_TRUE(Contains(db.Log(), "Measuring Stopped (5 data points remaining)."))
        << Joined(db.Log());
  }
}

// ---- Refusal, station, session and quit ----

// The simulated transmitter controller's identity block: product, revision and serial number,
// and its software version.
constexpr const char* kSimTransmitterSerial = "TX250/C/0001";
constexpr const char* kSimTransmitterSoftware = "5.1.0";

// A task on a spread that rolls along has no data point until S makes its first station: m
// says so on the console (that alone) and in the event log and starts nothing (no session, no
// run); S and m then measure every point. The run's session names the simulated
// transmitter, and quit ends the program with status 0 after writing the whole configuration.
TEST_F(Survey, MWithoutDataPointsSaysWhyAndAStationMakesThemMeasurable) {
  Configure();
  auto program = Start();
  ASSERT_TRUE(program->Ask("P Survey", "Created project: Survey")) << program->Err();
  std::ostringstream spacing;
  spacing << kSpacingM;
  ASSERT_TRUE(program->Ask(
      "T Rolled,short_rollalong_spread.xml,short_wenner.xml," + spacing.str() + ",1,1,0,0,0",
      "Created task (ID = "))
      << program->Out();
  ASSERT_TRUE(program->Ask("w short_phases.xml", "Read settings to file"));

  const size_t outFrom = program->Out().size();
  program->Send("m");
  ASSERT_TRUE(program->WaitUntil([&] {
    return program->Err().find("No datapoints to measure\n") != std::string::npos;
  })) << program->Err();
  ASSERT_TRUE(program->Ask("g measure", "measure\t0"));
  for (const char* text : {"Starting measuring", "Measuring stopped!"}) {
    EXPECT_EQ(std::string::npos, program->Out().find(text, outFrom))
        << "a refusal prints only itself: " << program->Out().substr(outFrom);
  }
  ASSERT_TRUE(program->Ask("S", "Created new station (ID = 1)")) << program->Out();
  Measure(*program);
  EXPECT_EQ(0, program->Quit()) << program->Err();

  ProjectDb db(ProjectFile());
  ASSERT_TRUE(db.IsOpen());
  EXPECT_EQ(static_cast<int>(kWenner.size()),
            db.Count("SELECT COUNT(*) FROM DP_ABMN WHERE Ready = 1;"));
  EXPECT_EQ(0, db.Count("SELECT COUNT(*) FROM DP_ABMN WHERE Ready <> 1;"));
  const std::vector<std::string> log = db.Log();
  EXPECT_EQ(1, CountOf(log, "No datapoints to measure")) << Joined(log);
  EXPECT_FALSE(Contains(log, "(0 data points requested.)")) << Joined(log);
  EXPECT_EQ(1, CountOf(log, "Measuring Started. (5 data points requested.)")) << Joined(log);
  EXPECT_TRUE(Contains(log, "Measuring done")) << Joined(log);
  // The refused m started no session.
  const auto sessions = db.Rows("SELECT TransmitterSerial, TransmitterSoftware FROM Sessions;");
  EXPECT_EQ(
      (std::vector<std::vector<std::string>>{{kSimTransmitterSerial, kSimTransmitterSoftware}}),
      sessions);

  // Quit wrote the configuration whole: also what the measurement manager's thread read once
  // start-up had written the file (the transmitter's and the receiver channels' keys).
  const std::string config = TempDir::ReadFile(config_);
  for (const char* section : {"[TX]", "[Receiver/Channel0013_Range0]", "[DB]"})
    EXPECT_NE(std::string::npos, config.find(section)) << section << "\n" << config;
}

// Without its bitstream the FPGA stays unloaded and no A/D channel answers: m refuses the run
// with one message on the console and in the event log, instead of failing on every data point.
TEST_F(Survey, MWithAnUnloadedFpgaSaysOnceThatTheReceiverIsNotReady) {
  Configure();
  const std::string text = TempDir::ReadFile(config_);
  const std::string bitstream = QV_SOURCE_DIR "/data/sim/fpga_s2.rbf";
  const size_t at = text.find(bitstream);
  ASSERT_NE(std::string::npos, at);
  config_ = dir_.WriteFile("quorvane.conf", text.substr(0, at) +
                                                (dir_ / "no_such_bitstream.rbf").string() +
                                                text.substr(at + bitstream.size()));
  auto program = Start();
  PrepareTask(*program, "Wenner", "short_wenner.xml");
  const size_t from = program->Out().size();
  program->Send("m");
  ASSERT_TRUE(program->WaitUntil([&] {
    return program->Err().find("Receiver not ready") != std::string::npos;
  })) << program->Err();
  // A later command is answered, so m has long returned when the program quits.
  ASSERT_TRUE(program->Ask("g measure", "measure\t0"));
  EXPECT_EQ(0, program->Quit()) << program->Err();
  EXPECT_EQ(std::string::npos, program->Out().find("Measuring running!", from)) << program->Out();
  // A refusal prints only itself.
  EXPECT_EQ(std::string::npos, program->Out().find("Starting measuring process", from))
      << program->Out();
  EXPECT_EQ(std::string::npos, program->Err().find("no receiver pair could be switched"))
      << program->Err();

  ProjectDb db(ProjectFile());
  ASSERT_TRUE(db.IsOpen());
  const std::vector<std::string> log = db.Log();
  EXPECT_EQ(1, CountOf(log, "Receiver not ready: no A/D channel is working")) << Joined(log);
  EXPECT_FALSE(Contains(log, "Measuring Started")) << Joined(log);
  EXPECT_EQ(0, db.Count("SELECT COUNT(*) FROM Sessions;"));
  EXPECT_EQ(0, db.Count("SELECT COUNT(*) FROM DP_ABMN WHERE Ready <> 0;"));
}

// ---- Raw data ----

TEST_F(Survey, RawDataReanalysedGivesTheLiveValues) {
  Configure();
  {
    auto program = Start({"--raw"});
    PrepareTask(*program, "Wenner", "short_wenner.xml");
    Measure(*program);
    EXPECT_EQ(0, program->Quit()) << program->Err();
  }
  // The project, opened here as the program would open it.
  OpenConfig(wxString(config_.string()), wxString((dir_ / "no_global.conf").string()));
  {
    Project project;
    ASSERT_TRUE(project.OpenDirectory(wxString((dir_ / "projects" / "Survey").string())));
    SetRawDataHooks(RawDataRecalculationHooks());
    testing::internal::CaptureStdout();
    project.TraverseRawFiles();
    project.Recalculate();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Total: " + std::to_string(kWenner.size()) + "\n"))
        << out;
    project.Close();
  }
  CloseConfig();

  ProjectDb db(ProjectFile());
  using Key = std::tuple<std::string, std::string, std::string, std::string, std::string>;
  const auto rows = [&db](const char* table) {
    std::map<Key, std::vector<std::string>> out;
    for (const auto& row : db.Rows(std::string("SELECT MeasureID, DPID, Channel, SeqNum, "
                                               "DatatypeID, DataValue, DataSDev, ADValue, N, "
                                               "MCycles, Status FROM ") +
                                   table + ";")) {
      out[{row[0], row[1], row[2], row[3], row[4]}] = row;
    }
    return out;
  };
  const auto live = rows("DPV");
  const auto replay = rows("DPV_RECALC");
  ASSERT_FALSE(replay.empty());
  // Nothing measured is missing from the replay but the transmitter's own report (its entry,
  // channel 0), which no sample file holds.
  for (const auto& [key, row] : live) {
    if (std::get<2>(key) != "0") {
      EXPECT_TRUE(replay.count(key)) << Joined(row);
    }
  }
  // The phase-request file keeps a range's factor and offset with seven significant digits.
  constexpr double kFilePrecision = 1e-6;
  for (const auto& [key, row] : replay) {
    SCOPED_TRACE(testing::Message()
                 << "measure " << std::get<0>(key) << " channel " << std::get<2>(key) << " seq "
                 << std::get<3>(key) << " type " << std::get<4>(key));
    const auto found = live.find(key);
    ASSERT_NE(found, live.end());
    const std::vector<std::string>& expected = found->second;
    for (int c : {7, 8, 9, 10}) EXPECT_EQ(expected[c], row[c]) << c;  // AD value, N, cycles, status
    for (int c : {5, 6}) {
      const double want = expected[c].empty() ? 0 : std::stod(expected[c]);
      const double got = row[c].empty() ? 0 : std::stod(row[c]);
      EXPECT_NEAR(want, got, std::fabs(want) * kFilePrecision) << c;
    }
  }
}

}  // namespace

namespace {

// The borehole and the probe of the borehole log below.
constexpr double kProbeDepthM = 50;
constexpr double kProbeSpacingM = 0.5;

}  // namespace

// A short borehole log through the probe: a first level, two spacings down, one up again, each
// a station of the probe spread's moves, the short and the long normal measured at each. The
// probe's apparent resistivity (k = 4 pi AM, the factor of the protocol) is the ground's: in the
// half-space a normal probe at depth d reads rho (1 + AM / (2 d - AM)).
TEST_F(Survey, BoreholeLogDownAndUpMeasuresTheGroundAtEveryLevel) {
  std::ostringstream borehole;
  borehole << "Borehole=3,0\nProbeDepthM=" << kProbeDepthM << "\nProbeSpacingM=" << kProbeSpacingM
           << "\n";
  Configure(borehole.str());
  auto program = Start();
  ASSERT_TRUE(program->Ask("P Survey", "Created project: Survey")) << program->Err();
  ASSERT_TRUE(
      program->Ask("T Probe,probe_spread.xml,probe_log.xml,1,1,1,0,0,0", "Created task (ID = "))
      << program->Out();
  ASSERT_TRUE(program->Ask("w short_phases.xml", "Read settings to file"));
  const std::vector<std::pair<const char*, int>> levels = {{"S 0", 0}, {"S 1", 2}, {"S 2", 1}};
  for (const auto& [command, level] : levels) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(program->Ask(command, "Created new station (ID = "))
        << program->Out() << program->Err();
    Measure(*program);
  }
  EXPECT_EQ(0, program->Quit()) << program->Err();

  ProjectDb db(ProjectFile());
  ASSERT_TRUE(db.IsOpen());
  const auto stations = db.Rows("SELECT PosZ FROM Stations WHERE TaskID = 1 ORDER BY ID;");
  ASSERT_EQ(levels.size(), stations.size());
  for (size_t i = 0; i < levels.size(); ++i)
    EXPECT_DOUBLE_EQ(levels[i].second, std::stod(stations[i][0])) << "station " << i + 1;
  const double k = 4 * kPi * kProbeSpacingM;
  const double expected = kRhoOhmM * (1 + kProbeSpacingM / (2 * kProbeDepthM - kProbeSpacingM));
  for (const auto& step : levels) {
    const int level = step.second;
    for (int curve : {1007, 1008}) {
      SCOPED_TRACE(testing::Message() << "level " << level << " curve " << curve);
      const auto points = db.Rows(
          "SELECT ID, Ready FROM DP_ABMN WHERE TaskID = 1 AND Mode = " + std::to_string(curve) +
          " AND APosZ = " + std::to_string(level) + ";");
      ASSERT_EQ(1u, points.size());
      EXPECT_EQ("1", points[0][1]);
      const auto values = Values(db, std::stoi(points[0][0]));
      ASSERT_TRUE(values.count({kTypeResistance, 0}));
      ASSERT_TRUE(values.count({kTypeApparentResistivity, 0}));
      const double r = values.at({kTypeResistance, 0}).first;
      const double rho = values.at({kTypeApparentResistivity, 0}).first;
      EXPECT_NEAR(expected / k, r, 0.01 * expected / k);
      EXPECT_NEAR(expected, rho, 0.01 * expected);
    }
  }
  const std::vector<std::string> log = db.Log();
  EXPECT_EQ(static_cast<int>(levels.size()), CountOf(log, "Measuring done")) << Joined(log);
}
