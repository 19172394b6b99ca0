// Test label: threads
// The program's start-up steps and its shut-down, run in this process on the simulated
// instrument as the console program runs them: every hook that a lower layer declares is
// installed by the steps and removed by shut-down; a calibration task measured beside the
// simulated bench multimeter stores the meter's readings and its session names the simulated
// transmitter; U puts that transmitter into its boot loader; and shut-down leaves no thread.
// Under a run that the keys started the console changes nothing; a start the engine refuses
// after the console's own checks is answered on the console; a stop answers the run's open
// measure-error question, so the run ends without waiting for a person.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <wx/string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/captured_console.h"
#include "app/common_steps.h"
#include "app/console_input.h"
#include "app/hooks.h"
#include "app/startup.h"
#include "core/exception.h"
#include "core/locks.h"
#include "core/progress.h"
#include "core/thread_holder.h"
#include "core/ui_message_server.h"
#include "engine/measure_mgr.h"
#include "engine/measure_request.h"
#include "engine/readiness.h"
#include "frontend/channel.h"
#include "gui/framework/instrument_session.h"
#include "layout/protocol.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"
#include "sim/sim_scpi_meter.h"
#include "sim/sim_tx_controller.h"
#include "store/acquisition_settings_rows.h"
#include "store/datapoints.h"
#include "store/instrument_peers.h"
#include "store/log.h"
#include "store/project.h"
#include "store/raw_file_traverser.h"
#include "support/boards_held_elsewhere.h"
#include "support/temp_dir.h"
#include "support/thread_wakeups.h"
#include "txswitch/fluke.h"
#include "txswitch/gps.h"
#include "txswitch/tx_spi.h"
// After the toolkit's SQLite wrapper, whose enumerators the C header's macros would replace.
#include <sqlite3.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Only reached when the program is broken: a run of two measures takes a few seconds.
constexpr auto kPatience = std::chrono::seconds(120);
constexpr double kMeterVolts = 1.5;
constexpr int kDatatypeVolts = 1;

// Every hook a lower layer declares, as the steps install it.
struct Hook {
  const char* name;
  std::function<bool()> installed;
};

const std::vector<Hook>& GuiHooks() {
  static const std::vector<Hook> hooks = {
      {"measuring control", IsInstrumentSessionInstalled},
      {"progress opener", [] { return GetProgressOpener() != nullptr; }},
      {"exit command", [] { return GetExitCommandFactory() != nullptr; }},
  };
  return hooks;
}

const std::vector<Hook>& Step2Hooks() {
  static const std::vector<Hook> hooks = {
      {"exception log", [] { return GetExceptionLogHook() != nullptr; }},
      {"task data sink", [] { return GetTaskDataSink() != nullptr; }},
      {"device provider", HasDeviceProvider},
      {"transmitter ready line", HasTxReadyLineFactory},
      {"GPS power switch", HasGpsPowerSwitch},
      {"raw data",
       [] {
         const RawDataHooks hooks = GetRawDataHooks();
         return hooks.handleFile != nullptr && hooks.recalculate != nullptr;
       }},
      {"instrument peers",
       [] {
         const InstrumentPeers peers = GetInstrumentPeers();
         return peers.isMeasuring != nullptr && peers.selectTask != nullptr &&
                peers.setCurrentStation != nullptr && peers.transmitterTexts != nullptr;
       }},
      {"open active project", [] { return GetOpenActiveProjectHook() != nullptr; }},
      {"protocol progress",
       [] {
         const ProtocolProgressSink sink = GetProtocolProgressSink();
         return sink.setTotal != nullptr && sink.reportRemaining != nullptr;
       }},
      {"channel task source", [] { return GetChannelTaskSource() != nullptr; }},
      {"log GPS reader", [] { return GetLogGpsReader() != nullptr; }},
      {"multimeter result", HasFlukeResultReceiver},
  };
  return hooks;
}

void ExpectHooks(const std::vector<Hook>& hooks, bool installed) {
  for (const Hook& hook : hooks) EXPECT_EQ(installed, hook.installed()) << hook.name;
}

// The kernel tasks of this process.
int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// Whether a thread of this process is asleep and stays so for a while: blocked, on a lock
// for instance, rather than on its way to one.
bool StaysAsleep(pid_t tid) {
  const long before = VoluntarySwitches(tid);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const size_t name = text.rfind(')');
  const bool asleep = name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S';
  return before >= 0 && asleep && VoluntarySwitches(tid) == before;
}

class ProgramSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    meter_ = std::make_unique<SimScpiMeter>([] {
      SimScpiMeterOptions options;
      options.voltsV = kMeterVolts;
      return options;
    }());
    std::string why;
    ASSERT_TRUE(meter_->Start(&why)) << why;
    for (const char* file : {"short_spread.xml", "short_phases.xml"})
      fs::copy_file(fs::path(QV_TEST_DATA_DIR) / "e2e" / file, dir_ / file);
    fs::copy_file(fs::path(QV_TEST_DATA_DIR) / "app" / "short_calibration.xml",
                  dir_ / "short_calibration.xml");
    config_ = dir_.WriteFile("quorvane.conf",
                             "[Instrument]\nSystemDBPath=" + (dir_ / "system.db").string() +
                                 "\nxml_directory=" + dir_.path().string() +
                                 "\n[Projects]\nDirectoryPath=" + (dir_ / "projects").string() +
                                 "\n[Export]\nDirectoryPath=" + (dir_ / "export").string() +
                                 "\n[FPGA]\nrbfFilePath=" QV_SOURCE_DIR
                                 "/data/sim/fpga_s2.rbf\n"
                                 "[Simulator]\nEnabled=1\nDataStorageDirectory=" +
                                 (dir_ / "hda1").string() + "\nTakeOuts=8\nSpacingM=2\n" +
                                 "[Fluke]\nisEnabled=1\nHostname=127.0.0.1\nPort=" +
                                 std::to_string(meter_->Port()) + "\n");
    // The console names the files relative to the instrument root, the program's directory.
    previousDir_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override { fs::current_path(previousDir_); }

  // Steps 1 and 2 as the console program runs them, then the wait for the hardware.
  void StartUp() {
    std::vector<std::wstring> args = {L"quorvane", L"--no_gui", L"-c",
                                      wxString(config_.string()).ToStdWstring()};
    std::vector<wxChar*> argv;
    for (std::wstring& arg : args) argv.push_back(arg.data());
    StartupOptions options;
    ASSERT_TRUE(RunCommonStep1(static_cast<int>(argv.size()), argv.data(), options));
    FinishStartupStep1();
    const bool projectOpened = RunCommonStep2(options, &app_);
    if (projectOpened) OpenActiveProject();
    FinishStartupStep2(projectOpened);
    ASSERT_TRUE(WaitMeasureMgrReady(60000));
  }

  // Reads the project database directly.
  std::vector<std::string> Column(const std::string& sql,
                                  const std::string& project = "Calibration") {
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    const fs::path file = dir_ / "projects" / project / "project.db";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 5000);
      sqlite3_stmt* query = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) == SQLITE_OK) {
        while (sqlite3_step(query) == SQLITE_ROW) {
          const unsigned char* text = sqlite3_column_text(query, 0);
          values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
      }
      sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return values;
  }
  bool Logged(const std::string& text, const std::string& project = "Calibration") {
    for (const std::string& row : Column("SELECT WhatEnglish FROM Log;", project))
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
  // Waits for the condition, at most kPatience.
  static bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + kPatience;
    while (!condition() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return condition();
  }
  // The project "Survey" with a task of the short Wenner line (its loading makes the line's
  // first station) and the short phase times.
  void SetUpSurvey() {
    fs::copy_file(fs::path(QV_TEST_DATA_DIR) / "e2e" / "short_wenner.xml",
                  dir_ / "short_wenner.xml");
    CapturedConsole console;
    console.Feed(
        "P Survey\nT Line,short_spread.xml,short_wenner.xml,1,1,1,0,0,0\nw short_phases.xml\n");
    ASSERT_NE(std::string::npos, console.Out().find("Created task (ID = 1)")) << console.Out();
    ASSERT_EQ("", console.Err());
  }

  TempDir dir_;
  fs::path previousDir_;
  fs::path config_;
  std::unique_ptr<SimScpiMeter> meter_;
  wxEvtHandler app_;  // stands in for the application object; its events are never handled
};

TEST_F(ProgramSteps, ACalibrationSessionFromStartUpToShutDown) {
  const int threadsBefore = ThreadCount();
  ExpectHooks(Step2Hooks(), false);
  StartUp();
  ExpectHooks(Step2Hooks(), true);

  // The GUI's own hooks, as the GUI application installs them in its step 1.
  InstallGuiHooks();
  ExpectHooks(GuiHooks(), true);
  RemoveGuiHooks();
  ExpectHooks(GuiHooks(), false);

  {
    CapturedConsole console;
    console.Feed(
        "P Calibration\nT Cal,short_spread.xml,short_calibration.xml,2,1,1,0,0,0\n"
        "w short_phases.xml\nm\n");
    ASSERT_NE(std::string::npos, console.Out().find("Created task (ID = 1)")) << console.Out();
    EXPECT_EQ("", console.Err());
  }
  const auto deadline = Clock::now() + kPatience;
  while (!Logged("Measuring done") && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(Logged("Measuring done"));

  // The meter's readings reached the analyzer and were stored with the measures.
  const std::vector<std::string> readings = Column(
      "SELECT DataValue FROM ExternalData WHERE DatatypeID = " + std::to_string(kDatatypeVolts) +
      ";");
  EXPECT_FALSE(readings.empty());
  for (const std::string& value : readings) EXPECT_NEAR(kMeterVolts, std::stod(value), 1e-3);
  // The session names the simulated transmitter (its controller's identity block).
  EXPECT_EQ(std::vector<std::string>{"TX250/C/0001"},
            Column("SELECT TransmitterSerial FROM Sessions;"));
  EXPECT_EQ(std::vector<std::string>{"5.1.0"}, Column("SELECT TransmitterSoftware FROM Sessions;"));

  // U, confirmed: the simulated transmitter is in its boot loader.
  {
    CapturedConsole console;
    console.Feed("U\nyes\n");
    EXPECT_NE(std::string::npos, console.Out().find("Tx is in usb boot loader mode"))
        << console.Out();
  }
  auto& sim = static_cast<SimDeviceProvider&>(GetDeviceProvider());
  EXPECT_EQ(SimTxController::Mode::kBootLoader, sim.TxController().GetMode());

  RunCommonShutdown();
  ExpectHooks(Step2Hooks(), false);
  EXPECT_EQ(threadsBefore, ThreadCount()) << "every thread of the program was joined";
}

// The keys start a run as the progress page does (the request built and posted); the console's
// commands that would change the project, the task, its stations or the settings follow at
// once, while the run is asked for or being prepared, and again while it measures: each is
// refused, nothing is made, and the run measures every data point of its task.
// The program's steps run once in a process: each of these tests is a suite of its own.
class ProgramRunGate : public ProgramSteps {};
class ProgramRunAnswer : public ProgramSteps {};
class ProgramRunStop : public ProgramSteps {};
class ProgramRunSession : public ProgramSteps {};
class ProgramRunLateHold : public ProgramSteps {};

TEST_F(ProgramRunGate, UnderARunTheKeysStartedTheConsoleChangesNothing) {
  StartUp();
  ASSERT_NO_FATAL_FAILURE(SetUpSurvey());
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    ASSERT_EQ(MeasureStart::Outcome::kPosted,
              PostMeasureStartLocked(MeasureRequestSource::kPage).outcome);
  }
  const std::vector<std::string> lines = {
      "P Other", "T Second,short_spread.xml,short_wenner.xml,1,1,1,0,0,0", "S 1",
      "W written.xml", "w short_phases.xml"};
  auto expectRefused = [&](const char* when) {
    for (const std::string& line : lines) {
      SCOPED_TRACE(std::string(when) + ": " + line);
      CapturedConsole console;
      console.Feed(line + "\n");
      EXPECT_EQ("**** Error: Measurement is running. Request cancelled!\n", console.Err());
      EXPECT_EQ("\n>", console.Out()) << "a refusal prints only itself";
    }
  };
  expectRefused("at once");
  ASSERT_TRUE(WaitFor([&] { return Logged("Measuring Started", "Survey"); }));
  ASSERT_TRUE(IsMeasuring());
  expectRefused("while measuring");
  ASSERT_TRUE(WaitFor([&] { return Logged("Measuring done", "Survey"); }));
  ASSERT_TRUE(WaitFor([] { return !IsMeasuring(); }));

  EXPECT_FALSE(fs::exists(dir_ / "projects" / "Other"));
  EXPECT_FALSE(fs::exists(dir_ / "written.xml"));
  EXPECT_EQ(std::vector<std::string>{"1"}, Column("SELECT COUNT(*) FROM Tasks;", "Survey"));
  EXPECT_EQ(std::vector<std::string>{"1"}, Column("SELECT COUNT(*) FROM Stations;", "Survey"));
  // Every Wenner measure of the line has its apparent resistivity.
  EXPECT_EQ(std::vector<std::string>{"5"},
            Column("SELECT COUNT(DISTINCT MeasureID) FROM DPV WHERE DatatypeID = 2;", "Survey"));
  RunCommonShutdown();
}

// The console's checks pass, then a hold is made (the operator opens another project) before
// the engine takes the request: the engine refuses it, and the console says so, as it would
// have said it had the hold come first; the refused start leaves no session behind.
TEST_F(ProgramRunAnswer, AStartTheEngineRefusesAfterTheConsolesChecksIsAnswered) {
  StartUp();
  ASSERT_NO_FATAL_FAILURE(SetUpSurvey());
  // A manager of the instrument's hardware that takes its first message only when the test
  // lets it: the request waits in its queue.
  std::atomic<bool> open{false};
  StopMeasureMgr();
  JoinStoppedThreads();
  StartMeasureMgr(50, [&open] {
    MeasureMgrHardware hardware = InstrumentHardware();
    hardware.create = [&open] {
      while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    return new MeasureMgr(hardware);
  });
  CapturedConsole console;
  console.Feed("m\n");
  EXPECT_EQ("Starting measuring process (continue)..\n\n>", console.Out());
  {
    MeasureStartHold change(kInstrumentChangingText);
    open = true;
    ASSERT_TRUE(WaitFor([&] {
      console->TellRunAnswer();
      return !console->AwaitsRunAnswer();
    }));
  }
  EXPECT_EQ(std::string(kInstrumentChangingText) + "\n", console.Err());
  EXPECT_EQ("Starting measuring process (continue)..\n\n>", console.Out()) << "no run, no end";
  EXPECT_FALSE(IsMeasuring());
  EXPECT_FALSE(Logged("Measuring Started", "Survey"));
  EXPECT_EQ(std::vector<std::string>{"0"}, Column("SELECT COUNT(*) FROM Sessions;", "Survey"))
      << "a refused start writes no session";
  RunCommonShutdown();
}

// The system's stored default settings differ from the task's (as a switch to another task
// leaves them): the console's run measures with the task's settings, and those are the
// settings stored under its session, setting by setting, which the exports and the
// re-analysis read back as the run's.
TEST_F(ProgramRunSession, TheSessionOfTheConsolesRunKeepsTheSettingsItMeasuredWith) {
  StartUp();
  ASSERT_NO_FATAL_FAILURE(SetUpSurvey());
  AcqSettings defaults = StoredDefaultAcqSettings();
  defaults.MeasureMode = 5;
  defaults.SP_TimeSec = 0.5;
  defaults.StackLimitsHigh = 3;
  SaveDefaultAcqSettings(defaults);
  CapturedConsole console;
  console.Feed("m\n");
  ASSERT_TRUE(WaitFor([&] { return Logged("Measuring done", "Survey"); }));
  ASSERT_TRUE(WaitFor([] { return !IsMeasuring(); }));

  const auto settings = [&](const std::string& key2) {
    return Column("SELECT Setting || '=' || Value FROM AcqSettings WHERE key1 = 1 AND key2 = " +
                      key2 + " ORDER BY Setting;",
                  "Survey");
  };
  ASSERT_EQ(std::vector<std::string>{"1"}, Column("SELECT COUNT(*) FROM Sessions;", "Survey"));
  const std::vector<std::string> task = settings("-1");
  const std::vector<std::string> session = settings("(SELECT ID FROM Sessions)");
  ASSERT_FALSE(task.empty());
  EXPECT_EQ(task, session);
  // The task's settings, which short_phases.xml gave it, not the stored defaults.
  for (const char* setting : {"MeasureMode=1", "SP_TimeSec=0.100000", "StackLimitsHigh=1"})
    EXPECT_NE(session.end(), std::find(session.begin(), session.end(), setting)) << setting;
  RunCommonShutdown();
}

// The console's checks pass (its look at the receiver waits while another thread has the
// boards) and meanwhile a hold is made, the power-off's: the start is refused where it is
// posted, and the console names the hold as it does when its own check sees one.
TEST_F(ProgramRunLateHold, AHoldMadeAfterTheConsolesChecksIsNamed) {
  StartUp();
  ASSERT_NO_FATAL_FAILURE(SetUpSurvey());
  CapturedConsole console;
  std::optional<MeasureStartHold> hold;
  {
    BoardsHeldElsewhere boards(kPatience);
    std::atomic<pid_t> typist{0};
    std::thread typing([&] {
      typist = static_cast<pid_t>(syscall(SYS_gettid));
      console.Feed("m\n");
    });
    EXPECT_TRUE(WaitFor([&] { return typist != 0 && StaysAsleep(typist); }))
        << "the console waits for the boards";
    hold.emplace(kPowerOffPendingText);
    boards.Release();
    typing.join();
  }
  EXPECT_EQ(std::string(kPowerOffPendingText) + "\n", console.Err());
  EXPECT_EQ(std::string::npos, console.Out().find("Measuring stopped!")) << "no run, no end";
  hold.reset();
  EXPECT_FALSE(IsMeasuring());
  EXPECT_EQ(std::vector<std::string>{"0"}, Column("SELECT COUNT(*) FROM Sessions;", "Survey"));
  RunCommonShutdown();
}

// A stop while the run's measure-error question waits for the operator (an electrode without
// contact) answers it "stop": the run ends at once instead of waiting for a person.
TEST_F(ProgramRunStop, AStopAnswersTheRunsOpenQuestion) {
  // Take-out 1 has no contact: the first measure fails and asks.
  std::ofstream(config_, std::ios::app) << "[Simulator]\nNoContact=1\n";
  StartUp();
  ASSERT_NO_FATAL_FAILURE(SetUpSurvey());
  SetMeasureErrorAnswerer(true);  // as the main window does: questions are asked
  CapturedConsole console;
  console.Feed("m\n");
  ASSERT_TRUE(WaitFor(IsMeasureErrorWaiting)) << "the run asked";
  console.Feed("m\n");
  EXPECT_NE(std::string::npos, console.Out().find("Stopping measuring process.."));
  EXPECT_TRUE(WaitFor([] { return !IsMeasuring(); }));
  // Answered or not, the question goes with the test.
  SetMeasureErrorAnswerer(false);
  EXPECT_TRUE(Logged("Measuring Stopped", "Survey"));
  RunCommonShutdown();
}

}  // namespace
