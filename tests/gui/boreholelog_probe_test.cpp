// The borehole page's probe procedures against the simulated borehole probe: depolarisation
// aborted in its first phase and run to its end, the fluid-level pictures by the contact the
// simulated probe finds, the electrode test's result from the ground, and the guards that
// release the probe and put the transmitter into standby however a procedure ends, and an Up
// run that stores both normal curves at the level with the ground's resistivity.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/progdlg.h>
#include <wx/stopwatch.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/captured_console.h"
#include "core/locks.h"
#include "core/translation.h"
#include "core/ui_message_server.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/phase_objects.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/measuring_dialogs.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "gui/pages/boreholelog_dialogs.h"
#include "gui/pages/boreholelog_page.h"
#include "layout/acquisition_settings.h"
#include "sim/sim_device_provider.h"
#include "sim/sim_ground_scenario.h"
#include "sim/sim_ssp_units.h"
#include "sim/sim_tx_controller.h"
#include "store/project.h"
#include "store/task.h"
#include "txswitch/ssp_bus.h"

namespace {

std::string Text(const wxString& text) { return text.utf8_string(); }

// The probe 50 m down a borehole 3 m beside the line, C and P 0.5 m apart.
const SimBorehole kBorehole{3, 0, 50, 0.5};
const std::string kBoreholeKeys = "Borehole=3,0\nProbeDepthM=50\nProbeSpacingM=0.5\n";
constexpr SimElectrodeId kTerminalA{0, 1};
constexpr SimElectrodeId kTerminalB{0, 2};
constexpr SimElectrodeId kTerminalM{0, 3};
constexpr SimElectrodeId kTerminalN{0, 4};
// The controller's standby command and the status bits of its generation 5.
constexpr int kTxStandby = 19;
constexpr uint32_t kOverheatBit = 0x10;
constexpr uint32_t kSafetySignalBit = 0x1;

// Answers every modal dialog that opens while it lives, newest first, from a timer (modal
// loops go on handling timers); records each dialog's title. The dialog answered last is held
// by a weak reference, which its destruction clears: a next dialog built where it lay is a new
// one and is answered. A dialog that stays open after its answer fails the test and is ended.
class DialogAnswerer {
 public:
  explicit DialogAnswerer(std::function<void(wxDialog&)> answer) : answer_(std::move(answer)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    timer_.Start(20);
  }
  ~DialogAnswerer() { timer_.Stop(); }
  std::vector<std::string> titles;

 private:
  static constexpr long kStillOpenMs = 10000;
  void Tick() {
    wxDialog* newest = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(window);
      if (dialog != nullptr && dialog->IsModal()) newest = dialog;
    }
    if (newest == nullptr) return;
    if (newest == last_.get()) {
      if (wxGetLocalTimeMillis() - answeredAt_ > kStillOpenMs) {
        ADD_FAILURE() << "the dialog stayed open after its answer: " << newest->GetTitle();
        newest->EndModal(wxID_CANCEL);
      }
      return;
    }
    last_ = newest;
    answeredAt_ = wxGetLocalTimeMillis();
    titles.push_back(Text(newest->GetTitle()));
    answer_(*newest);
  }
  std::function<void(wxDialog&)> answer_;
  wxTimer timer_;
  wxWeakRef<wxDialog> last_;
  wxLongLong answeredAt_ = 0;
};

// Clicks the abort button of the progress dialog once it is shown (after `whileShown`, when
// given): polled by a timer, which the dialog's own updates serve while it runs.
class ProgressAborter {
 public:
  explicit ProgressAborter(std::function<void()> whileShown = nullptr)
      : whileShown_(std::move(whileShown)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    timer_.Start(20);
  }
  ~ProgressAborter() { timer_.Stop(); }
  std::string title;

 private:
  void Tick() {
    ZulProgressDialog* progress = GetCurrentProgressDialog();
    if (progress == nullptr || !title.empty() || !progress->IsShownOnScreen()) return;
    // A few updates of the shown dialog first, so that the screenshot has it drawn.
    if (++shownTicks_ < kDrawnTicks) return;
    title = Text(progress->GetTitle());
    SaveTestScreenshot(progress, "_progress");
    if (whileShown_) whileShown_();
    auto* abort = dynamic_cast<wxButton*>(progress->FindWindow(wxID_CANCEL));
    ASSERT_NE(nullptr, abort);
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(abort);
    abort->GetEventHandler()->ProcessEvent(click);
  }
  static constexpr int kDrawnTicks = 10;
  std::function<void()> whileShown_;
  wxTimer timer_;
  int shownTicks_ = 0;
};

class BoreholeProbeTest : public ::testing::Test {
 protected:
  BoreholeProbeTest() : root_(std::string(), kBoreholeKeys) {}

  void SetUp() override {
    program_.emplace(root_);
    program_->OpenProject();
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      const int id = CreateNewTask(*program_->GetProject(), "Borehole",
                                   wxString(root_.File("probe_spread.xml")),
                                   wxString(root_.File("probe_log.xml")), true, WorldPoint(1, 1, 1),
                                   kBoreholeArrayCode, WorldPoint());
      ASSERT_GT(id, 0);
      // The probe spread moves by stations: the first one, at the top level.
      Task* task = program_->GetTask();
      const int station =
          program_->GetProject()->AddStation(task->ID, 0, GridPoint(0, 0, 0, false));
      ASSERT_GE(station, 0);
      task->SetCurrentStation(station);
      ASSERT_TRUE(task->DatapointsStored());
      Instrument* instrument = GetInstrument();
      instrument->GetAcqSettings()->ReadXml(root_.File("short_phases.xml"), 0);
      // No current leaves the probe's procedures without the electric-shock warning.
      instrument->GetAcqSettings()->SetMeasureMode(3);
      instrument->SaveAcqSettings(-1);
    }
    {
      // The external units' line as start-up opens it (the simulator's probe sits on it).
      POLocker lock(__FILE__, __LINE__);
      bus_ = std::make_shared<SspBus>("/dev/ttyS2");
      GetPhaseObjects()->SetSspBus(bus_);
    }
    program_->ShowPage(kBoreholeLogPageId);
    page_ = program_->PageById<BoreholeLogPage>(kBoreholeLogPageId);
    ASSERT_NE(nullptr, page_);
    ASSERT_NE(nullptr, Probe());
  }
  void TearDown() override {
    GetDepolarizeTiming() = DepolarizeTiming();
    POLocker lock(__FILE__, __LINE__);
    if (PhaseObjects* objects = GetPhaseObjects()) objects->SetSspBus(nullptr);
  }

  SimSspUnits* Probe() { return program_->Sim().SspUnits(); }
  SimTxController& Tx() { return program_->Sim().TxController(); }
  void Choose(int mode) {
    auto* row = dynamic_cast<ChoiceSetting*>(page_->GetFrame()->FindWindow(kBoreholeModeRowId));
    ASSERT_NE(nullptr, row);
    row->SetValue(mode, 0);
    ASSERT_EQ(mode, row->GetValue());
  }
  // An Up run in steps of 2 m from level 10, both normal curves (mode 14): the measure mode and
  // step stored under the task too, since each run reads them back. Null when the page lacks
  // its level row.
  NumericSetting* PrepareUpRunFromLevel10() {
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      AcqSettings& settings = *GetInstrument()->GetAcqSettings();
      settings.SetMeasureMode(1);
      settings.BoreholeStepUp = 2;
      GetInstrument()->SaveAcqSettings(-1);
    }
    auto* level =
        dynamic_cast<NumericSetting*>(page_->GetFrame()->FindWindow(kBoreholeProbeLevelRowId));
    if (level == nullptr) return nullptr;
    level->SetDouble(10);
    Choose(14);
    return level;
  }
  int LogRows(const std::string& text) {
    return StoreRows(*program_).Count("SELECT COUNT(*) FROM Log WHERE What='" + text + "'");
  }
  // Log rows of the electrode test's results.
  int ResultRows() {
    return StoreRows(*program_).Count(
        "SELECT COUNT(*) FROM Log WHERE What LIKE 'Electrode%' OR What LIKE 'Error:%' OR What "
        "LIKE 'Unknown result'");
  }
  // The modes the probe was told since the records were cleared, every request counted (a
  // muted probe takes them in without answering).
  std::vector<int> ModeRequests() {
    constexpr int kSondSetMode = 4197;
    std::vector<int> modes;
    for (const SimSspRequest& request : Probe()->Requests()) {
      if (request.code == kSondSetMode && request.payload.size() == 2)
        modes.push_back(request.payload[0] << 8 | request.payload[1]);
    }
    return modes;
  }

  InstrumentRoot root_;
  std::optional<SimProgram> program_;
  BoreholeLogPage* page_ = nullptr;
  std::shared_ptr<SspBus> bus_;
};

// Depolarisation with the probe: an abort in the first phase sets mode 0, logs the first cancel
// line and opens no second phase; a whole run puts the probe into mode 5 and back, and ends
// with "Depolarize done".
TEST_F(BoreholeProbeTest, DepolarizeAbortedInTheFirstPhaseAndRunToItsEnd) {
  {
    SCOPED_TRACE("aborted in the first phase");
    GetDepolarizeTiming() = DepolarizeTiming{30, 50};
    Probe()->ClearRecords();
    Choose(5);
    ProgressAborter aborter;
    page_->Start();
    EXPECT_EQ("Depolarizing", aborter.title);
    EXPECT_EQ(1, LogRows("Cancel depolarize in connect remote C to P phase\n"));
    EXPECT_EQ(0, LogRows("Cancel depolarize in normalize phase\n"));
    EXPECT_EQ(0, LogRows("Depolarize done\n"));
    // Detection puts the probe into mode 0 first.
    const std::vector<int> modes = Probe()->ProbeModes();
    ASSERT_GE(modes.size(), 2u);
    EXPECT_EQ(1, std::count(modes.begin(), modes.end(), 5));
    EXPECT_EQ(0, modes.back());
    EXPECT_EQ(nullptr, GetCurrentProgressDialog());
  }
  {
    SCOPED_TRACE("a whole run");
    GetDepolarizeTiming() = DepolarizeTiming{1, 50};
    Probe()->ClearRecords();
    NoModalGuard noOtherDialog;
    page_->Start();
    EXPECT_EQ(1, LogRows("Depolarize done\n"));
    EXPECT_EQ(0, LogRows("Cancel depolarize in normalize phase\n"));
    const std::vector<int> modes = Probe()->ProbeModes();
    ASSERT_GE(modes.size(), 2u);
    EXPECT_EQ(1, std::count(modes.begin(), modes.end(), 5));
    EXPECT_EQ(0, modes.back());
  }
}

// The fluid-level check follows the contact the simulated probe finds between C and P: in the
// fluid (test status 4, and 3 with a poor contact) the fluid picture, without contact
// (status 2) or when the transmitter finds no working point (status 1) the no-fluid one.
TEST_F(BoreholeProbeTest, FluidLevelPicturesFollowTheProbesContact) {
  struct Case {
    const char* legend;
    double extraContactOhm;  // on C
    bool failSetups;
    int state;
  };
  // Contacts of C and P: 1.6 kohm each, OK below 20 kohm, bad up to 300 kohm (the settings'
  // limits) as far as the test current of 20 mA can be driven.
  const Case cases[] = {
      {"4: in the fluid", 0, false, kLevelStateFluid},
      {"2: out of the fluid, no contact", std::numeric_limits<double>::infinity(), false,
       kLevelStateNoFluid},
      {"3: a poor contact", 22000, false, kLevelStateFluid},
      {"1: no working point", 0, true, kLevelStateNoFluid},
  };
  Choose(12);
  Probe()->ClearRecords();
  bool checked = false;
  WhenModal([&](wxDialog& d) {
    auto* level = dynamic_cast<FindWaterLevelDialog*>(&d);
    ASSERT_NE(nullptr, level);
    SendKeyDown(RowsOf(&d).at(1), WXK_RETURN);
    EXPECT_TRUE(level->IsChecking());
    ASSERT_TRUE(PumpUntil([&] { return Probe()->ProbeMode() == 12; }, 10000));
    wxStopWatch watch;
    const int testsBefore = level->GetTestCount();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.legend);
      program_->Sim().SampleStream().ChangeGround([&c](SimGroundModel& ground) {
        SimGroundScenario scenario;
        scenario.borehole = kBorehole;
        scenario.PlaceProbe(ground, 12);
        SimElectrode electrode;
        electrode.x = kBorehole.x;
        electrode.z = kBorehole.probeDepthM;
        electrode.extraContactOhm = c.extraContactOhm;
        ground.SetElectrode(kTerminalA, electrode);
      });
      program_->Sim().RelayNetwork().TerminalsChanged();
      Tx().FailSetups(c.failSetups ? -1 : 0);
      // Two whole tests after the change: the second began on the new ground.
      const int tests = level->GetTestCount();
      EXPECT_TRUE(PumpUntil([&] { return level->GetTestCount() >= tests + 2; }, 10000));
      EXPECT_EQ(c.state, level->GetState());
    }
    // Each contact test waits for the controller's set-up, which takes real time: the idle
    // handler does not spin.
    const long setupMs = SimTxController::kDefaultSetupTime.count();
    EXPECT_LE(level->GetTestCount() - testsBefore, watch.Time() / setupMs + 1);
    Tx().FailSetups(0);
    checked = true;
    SendKeyDown(RowsOf(level).at(1), WXK_RETURN);
  });
  page_->Start();
  EXPECT_TRUE(checked);
  EXPECT_EQ(0, Probe()->ProbeMode()) << "released";
}

// The level check's cancel is logged only when the program's quit ended it: a quit that comes
// after the operator's own Escape closed the dialog (a signal's note lands anywhere) leaves the
// procedure to end as the operator ended it.
TEST_F(BoreholeProbeTest, AQuitAfterTheOperatorsAnswerLogsNoLevelCheckCancel) {
  Choose(12);
  bool answered = false;
  WhenModal([&](wxDialog& d) {
    ASSERT_NE(nullptr, dynamic_cast<FindWaterLevelDialog*>(&d));
    ASSERT_TRUE(SendKeyToDialog(d, WXK_ESCAPE));
    NoteQuitRequested();
    answered = true;
  });
  page_->Start();
  EXPECT_TRUE(answered);
  EXPECT_EQ(0, LogRows("Cancel level check\n"));
  EXPECT_EQ(0, Probe()->ProbeMode()) << "released";
}

// The electrode test through the probe measures C against P in the borehole: the text reads
// the ground's own resistance between the two (their contacts less their mutual term), is
// logged and shown; the probe is released and the transmitter put into standby.
TEST_F(BoreholeProbeTest, ElectrodeTestReadsTheResistanceFromCToP) {
  SimGroundModel ground;
  ground.SetResistivity(100);
  SimGroundScenario scenario;
  scenario.borehole = kBorehole;
  scenario.PlaceProbe(ground, 2);
  const double expectedOhm = ground.LoadResistance(kTerminalA, kTerminalB);

  Choose(2);
  Probe()->ClearRecords();
  const int standbys = Tx().Seen(kTxStandby);
  std::string result;
  DialogAnswerer answerer([&result](wxDialog& dialog) {
    auto* message = dynamic_cast<ZulDialog*>(&dialog);
    if (message != nullptr && message->GetMessage().StartsWith("Electrode OK")) {
      result = Text(message->GetMessage());
      SaveTestScreenshot(&dialog, "_result");
    }
    dialog.EndModal(wxID_OK);
  });
  page_->Start();
  EXPECT_EQ(std::vector<std::string>({"Electrode test", "Electrode test"}), answerer.titles);
  std::smatch ohm;
  ASSERT_TRUE(
      std::regex_match(result, ohm, std::regex("Electrode OK. Resistance C to P is ([0-9]+) Ohm")))
      << result;
  EXPECT_NEAR(expectedOhm, std::stod(ohm[1]), 0.02 * expectedOhm);
  EXPECT_EQ(1, LogRows(result));
  const std::vector<int> modes = Probe()->ProbeModes();
  EXPECT_EQ(1, std::count(modes.begin(), modes.end(), 2));
  EXPECT_EQ(0, Probe()->ProbeMode());
  EXPECT_GT(Tx().Seen(kTxStandby), standbys);
}

// However a procedure ends, the transmitter goes to standby and the probe, when there is a
// bus, is released; nothing reaches the event loop. A probe that does not answer and a missing
// bus are SwitchErrors that end a procedure without a message. A transmitter that overheats
// during the electrode test ends the test with status 1, logged and shown; its safety signal
// stops the test's set-up with an exception of no kind the procedures name, which ends the
// electrode test and the level check without a result.
TEST_F(BoreholeProbeTest, GuardsReleaseAndStandbyWhateverEndsAProcedure) {
  enum Fault { kSilentProbe, kNoBus, kOverheat, kSafetySignal };
  struct Case {
    const char* legend;
    int mode;
    Fault fault;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"electrode test, probe silent", 2, kSilentProbe, {"Electrode test"}},
      {"depolarisation, probe silent", 5, kSilentProbe, {}},
      {"level check, probe silent", 12, kSilentProbe, {}},
      {"electrode test, no bus", 2, kNoBus, {"Electrode test"}},
      {"depolarisation, no bus", 5, kNoBus, {}},
      {"level check, no bus", 12, kNoBus, {}},
      {"electrode test, transmitter overheats", 2, kOverheat, {"Electrode test", "Electrode test"}},
      // The hardware safety signal stops the test's set-up: an exception of no kind the
      // procedures name, which ends them without a result and without "Transmitter error".
      {"electrode test, safety signal", 2, kSafetySignal, {"Electrode test"}},
      {"level check, safety signal", 12, kSafetySignal, {"Find Fluid Level"}},
  };
  GetDepolarizeTiming() = DepolarizeTiming{1, 50};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Choose(c.mode);
    Probe()->ClearRecords();
    Probe()->Mute(c.fault == kSilentProbe);
    {
      POLocker lock(__FILE__, __LINE__);
      GetPhaseObjects()->SetSspBus(c.fault == kNoBus ? nullptr : bus_);
    }
    if (c.fault == kOverheat) Tx().InjectFault(kOverheatBit, SimTxController::FaultWhen::kNow);
    if (c.fault == kSafetySignal)
      Tx().InjectFault(kSafetySignalBit, SimTxController::FaultWhen::kAtNextSetup);
    const int standbys = Tx().Seen(kTxStandby);
    const int results = ResultRows();
    std::string result;
    DialogAnswerer answerer([&result](wxDialog& dialog) {
      if (dynamic_cast<FindWaterLevelDialog*>(&dialog) != nullptr) {
        // Next starts the check; its failure ends the dialog.
        SendKeyDown(RowsOf(&dialog).at(1), WXK_RETURN);
        return;
      }
      if (auto* message = dynamic_cast<ZulDialog*>(&dialog)) result = Text(message->GetMessage());
      dialog.EndModal(wxID_OK);
    });
    page_->Start();
    EXPECT_EQ(c.titles, answerer.titles);
    const std::vector<int> modes = ModeRequests();
    if (c.fault == kNoBus) {
      EXPECT_TRUE(modes.empty()) << "no bus, no request";
    } else {
      ASSERT_FALSE(modes.empty());
      EXPECT_EQ(0, modes.back()) << "the probe released";
    }
    EXPECT_GT(Tx().Seen(kTxStandby), standbys) << "the transmitter in standby";
    if (c.fault == kOverheat) {
      EXPECT_EQ(0u, result.rfind("Error: TX status", 0)) << result;
      EXPECT_EQ(1, LogRows(result));
    }
    if (c.fault == kSafetySignal) EXPECT_EQ(results, ResultRows()) << "no result logged";
    EXPECT_EQ(0, LogRows("Depolarize done\n"));
    Probe()->Mute(false);
    Tx().ClearInjectedFaults();
  }
}

// While a probe procedure sets the boards up for itself no run starts, from the console or a
// page, and nothing is written: the console's m comes as each procedure's dialog is on the
// screen (the electrode test's notice before it, the depolarisation's progress, the fluid-level
// check's dialog), and a page's start within the procedure. Nor does a procedure begin under a
// run; once the procedures are over a start runs.
TEST_F(BoreholeProbeTest, NoRunStartsUnderAProcedureNorAProcedureUnderARun) {
  GetDepolarizeTiming() = DepolarizeTiming{30, 50};
  CapturedConsole console(true);
  const auto count = [this](const char* table) {
    return StoreRows(*program_).Count(std::string("SELECT COUNT(*) FROM ") + table);
  };
  const int sessions = count("Sessions");
  const int measures = count("Measures");
  struct Case {
    const char* legend;
    int mode;
    bool dialogWithinTheProcedure;
  };
  const Case cases[] = {
      {"electrode test", 2, false}, {"depolarisation", 5, true}, {"fluid-level check", 12, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Choose(c.mode);
    const size_t errFrom = console.Err().size();
    bool typed = false;
    std::optional<InstrumentSession::MeasuringStartAnswer> pageStart;
    const auto startsUnderIt = [&] {
      if (typed) return;
      typed = true;
      console.Feed("m\n");
      if (!c.dialogWithinTheProcedure) return;
      pageStart = GetSession().StartMeasuring(MeasuringStart::kMeasuringPages);
      // A start the page made out of turn is not let run on.
      if (pageStart->Asked()) GetSession().StopMeasuring();
    };
    DialogAnswerer answerer([&](wxDialog& dialog) {
      startsUnderIt();
      dialog.EndModal(wxID_CANCEL);
    });
    ProgressAborter aborter(startsUnderIt);
    page_->Start();
    ASSERT_TRUE(typed) << "no dialog of the procedure came";
    EXPECT_EQ(std::string::npos, console.Out().find("Starting measuring process")) << console.Out();
    EXPECT_NE(std::string::npos, console.Err().find("Request cancelled!", errFrom))
        << console.Err();
    if (pageStart) {
      EXPECT_EQ(InstrumentSession::MeasuringStartAnswer::Outcome::kHeld, pageStart->outcome);
      EXPECT_EQ(kProbeProcedureText, Text(pageStart->reason));
    }
    EXPECT_TRUE(PumpUntil([] { return !IsMeasuring(); }, 20000));
    EXPECT_EQ(sessions, count("Sessions"));
    EXPECT_EQ(measures, count("Measures"));
  }

  NumericSetting* level = PrepareUpRunFromLevel10();
  ASSERT_NE(nullptr, level);
  AnswerModal([](wxDialog& warning) { SendKeyToDialog(warning, WXK_F10); });
  page_->Start();
  ASSERT_TRUE(PumpUntil([] { return IsMeasuring(); }, 10000));
  {
    InstrumentSession::ProbeProcedureScope procedure;
    EXPECT_FALSE(procedure.Began()) << "a procedure under a run";
  }
  ASSERT_TRUE(program_->WaitMeasuringEnded());
  EXPECT_EQ(sessions + 1, count("Sessions"));
  EXPECT_GT(count("Measures"), measures);
}

// An Up run of the page on the probe. While it measures the start row says stop (readiness 15)
// and starting again opens only the pause dialog, which stops the run and changes nothing in
// the task; the run's end still moves the level once.
TEST_F(BoreholeProbeTest, WhileMeasuringTheStopRowAndThePauseDialog) {
  NumericSetting* level = PrepareUpRunFromLevel10();
  ASSERT_NE(nullptr, level);
  AnswerModal([](wxDialog& warning) { SendKeyToDialog(warning, WXK_F10); });
  page_->Start();
  ASSERT_TRUE(PumpUntil([] { return IsMeasuring(); }, 10000));
  BoreholeLogFrame* frame = page_->GetFrame();
  frame->UpdateStatus();
  EXPECT_EQ(BOREHOLE_STATUS_STOP, frame->GetStatusCode());
  EXPECT_EQ("<< " + Text(Translate(129)) + " >>", Text(frame->GetStatusText()));
  bool paused = false;
  WhenModal([&paused](wxDialog& shown) {
    paused = dynamic_cast<PauseDialog*>(&shown) != nullptr;
    shown.EndModal(wxID_CANCEL);
  });
  page_->Start();
  EXPECT_TRUE(paused);
  EXPECT_DOUBLE_EQ(10, level->GetDouble());
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    EXPECT_DOUBLE_EQ(10, program_->GetTask()->GetPositions()->GetCurrent().position.z);
    EXPECT_EQ(14, program_->GetTask()->GetProtocolMode());
  }
  ASSERT_TRUE(program_->WaitMeasuringEnded());
  EXPECT_TRUE(PumpUntil([&] { return level->GetDouble() == 12; }, 20000)) << "one step of 2 m";
}

// An Up run that the measurement manager refuses after the page posted it (the data storage
// filled up under the warning) measured nothing: the level stays where it was.
TEST_F(BoreholeProbeTest, ARunTheManagerRefusesLeavesTheLevel) {
  NumericSetting* level = PrepareUpRunFromLevel10();
  ASSERT_NE(nullptr, level);
  SimStorage& storage = program_->Sim().DataStorage();
  AnswerModal([&storage](wxDialog& warning) {
    storage.SetFreeSpaceCap(0);
    SendKeyToDialog(warning, WXK_F10);
  });
  const int logged = LogRows(kDiskSpaceLowText);
  page_->Start();
  ASSERT_EQ(2, page_->GetPendingLevelStep()) << "the start was posted";
  EXPECT_TRUE(PumpUntil([&] { return page_->GetPendingLevelStep() == 0; }, 20000))
      << "the end of measuring was told";
  storage.SetFreeSpaceCap(std::nullopt);
  EXPECT_EQ(logged + 1, LogRows(kDiskSpaceLowText)) << "refused by the manager";
  EXPECT_DOUBLE_EQ(10, level->GetDouble());
}

// A whole Up run of the page on the probe in the borehole: both normal curves of the level are
// stored with the resistivity a normal probe reads there (the full space's rho with the image
// of P above the surface), and the run's end moves the level by the step once. A stop of an
// earlier run does not end it.
TEST_F(BoreholeProbeTest, UpRunStoresTheNormalCurvesAtTheLevel) {
  NumericSetting* level = PrepareUpRunFromLevel10();
  ASSERT_NE(nullptr, level);
  // The operator stopped an earlier run: that stop does not end this one.
  GetSession().StopMeasuring();
  AnswerModal([](wxDialog& warning) { SendKeyToDialog(warning, WXK_F10); });
  SendKeyDown(page_->GetFrame()->FindWindow(kBoreholeStartRowId), WXK_RETURN);
  ASSERT_TRUE(program_->WaitMeasuringEnded());
  EXPECT_TRUE(PumpUntil([&] { return level->GetDouble() == 12; }, 20000)) << "one step of 2 m";

  page_->GetFrame()->UpdateGrid();
  PumpEvents(50);
  SaveTestScreenshot(program_->Frame(), "_after_up_run");

  // Either normal curve puts C and its P in the borehole, B and N remote: the ground's own
  // transfer resistance times the protocol's 4 pi AM.
  SimGroundModel ground;
  ground.SetResistivity(100);
  SimGroundScenario scenario;
  scenario.borehole = kBorehole;
  scenario.PlaceProbe(ground, 7);
  const double k = 4 * M_PI * kBorehole.probeSpacingM;
  const double expected = k * ground.DcPotential(kTerminalM, kTerminalN, kTerminalA, kTerminalB, 1);
  StoreRows rows(*program_);
  for (int curve : {1007, 1008}) {
    SCOPED_TRACE(testing::Message() << "curve " << curve);
    const auto values = rows.Rows(
        "SELECT v.DataValue, q.PosZ FROM DPV v JOIN DP_ABMN p ON p.ID = v.DPID"
        " JOIN Measures m ON m.ID = v.MeasureID JOIN Positions q ON q.Id = m.PositionId"
        " WHERE v.DatatypeID = 2 AND v.Channel < 13 AND p.Mode = " +
        std::to_string(curve));
    ASSERT_EQ(1u, values.size());
    EXPECT_NEAR(expected, std::stod(values[0][0]), 0.01 * expected);
    EXPECT_DOUBLE_EQ(10, std::stod(values[0][1])) << "stored at the level of the run";
  }
}

}  // namespace
