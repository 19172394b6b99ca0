// A short measuring run seen through the main frame: the frame's measure start with its
// electric-shock warning, the progress and phase in the status bar, a contact error put to the
// operator and accepted, and the pause on F10 (stopped, resumed, running again until the
// first Done phase). The measurement manager runs on its thread on a real project and task;
// the sequencer drives a recording stand-in of the hardware that also reports the progress as
// the protocol does, and every worker event reaches the frame through the UI message server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/engine_session.h"
#include "core/exception.h"
#include "core/locks.h"
#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "core/ui_message_server.h"
#include "engine/instrument.h"
#include "engine/measure_double.h"
#include "engine/measure_mgr.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/measuring_dialogs.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/sim_instrument_scope.h"
#include "layout/acquisition_settings.h"
#include "layout/xmlprotocol.h"
#include "store/task.h"
#include "store/task_fixture.h"
#include "support/instant_phases.h"

namespace {

using namespace measure_double;
using std::chrono::milliseconds;

// Measures the stand-in selects over all runs: enough that a run stopped in its second measure
// leaves some for the resumed one.
constexpr int kMeasures = 5;
// Each phase of the stand-in takes this long, so that the run lasts long enough to pause it.
constexpr int kPhaseMs = 40;
// Data-point status of a group accepted after an error (skipped).
constexpr int kStatusAcceptedAfterError = 17;

// The stand-in also tells the progress, as the protocol does when it selects a measure.
class ReportingHardware : public RecordingHardware {
 public:
  ReportingHardware(Record& record, std::atomic<int>& left)
      : RecordingHardware(record), left_(left) {}
  bool SelectNextMeasure(ChannelAssignment& assignment) override {
    SetDatapointTotal(kMeasures);
    ReportProgress(left_);
    if (!RecordingHardware::SelectNextMeasure(assignment)) return false;
    --left_;
    return true;
  }

 private:
  std::atomic<int>& left_;
};

class MeasuringRunGuiTest : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    RegisterZulEventTypes();
    art_.emplace(ArtScope::InOpenConfig());
    SimInstrumentOptions options;
    options.instrument = true;
    options.session = &control_;
    sim_.emplace(options);

    SetLogProject(std::make_unique<Project>(*project_));
    const int taskId = CreateLineTask("line_spread.xml", "line_protocol.xml");
    ASSERT_GT(taskId, 0);
    Project* project = project_.release();
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      GetInstrument()->SetProject(project);
      GetInstrument()->LoadTask(new Task(project, taskId));
      Task* task = GetInstrument()->GetTask();
      ASSERT_NE(nullptr, task->GetProtocol());
      task->GetProtocol()->Recount(task);
      // Resistivity without electrode test, one stack, phases of no length of their own.
      AcqSettings& settings = *GetInstrument()->GetAcqSettings();
      MakePhasesInstant(settings);
      settings.ElectrodeTest = 0;
      settings.MeasureMode = 2;
      GetInstrument()->SaveAcqSettings(-1);
    }

    record_ = std::make_unique<Record>();
    member_ = std::make_unique<RecordingMember>(*record_);
    record_->manager.Add(member_.get(), true);
    record_->measures = kMeasures;
    record_->onPhase = [](int) { std::this_thread::sleep_for(milliseconds(kPhaseMs)); };

    frame_ = new MainFrame("Quorvane");
    frame_->SetPosition(wxPoint(0, 0));
    frame_->Show();
    PumpUntil([this] { return frame_->IsShownOnScreen(); });
    PumpEvents(50);
    StartUIMessageServer(frame_->GetEventHandler(), 50);
    serverTid_ = WaitThreadId(GetUIMessageServerTaskId);

    MeasureMgrHardware hardware;
    hardware.create = [] {};
    hardware.stopState = [] { return 0; };
    hardware.standby = [] {};
    hardware.sequencer = [this] { return std::make_unique<ReportingHardware>(*record_, left_); };
    StartMeasureMgr(81, [hardware] { return new MeasureMgr(hardware, MeasureMgrTiming{20}); });
    ASSERT_TRUE(WaitMeasureMgrReady(10000));
    managerTid_ = WaitThreadId(GetMeasureMgrTaskId);
  }

  void TearDown() override {
    StopMeasureMgr();
    StopUIMessageServer();
    JoinStoppedThreads();
    if (frame_ != nullptr) frame_->Destroy();
    PumpEvents(20);
    SetApp(nullptr);
    sim_.reset();
    art_.reset();
    TaskTest::TearDown();
  }

  wxString Field0() const { return frame_->GetStatusBar()->GetStatusText(0); }

  MainFrame* frame_ = nullptr;
  std::optional<ArtScope> art_;
  EngineSession control_;
  std::optional<SimInstrumentScope> sim_;
  std::unique_ptr<Record> record_;
  std::unique_ptr<RecordingMember> member_;
  std::atomic<int> left_{kMeasures};
  int serverTid_ = 0;
  int managerTid_ = 0;
};

TEST_F(MeasuringRunGuiTest, StartErrorAnswerPauseAndResumeThroughTheFrame) {
  // The first attempt of the first group finds an electrode without contact.
  record_->failures = {[] { throw NoContact(3, 0, 0, "No contact between electrode 1 and 6"); }};

  // The frame's start: the warning first.
  bool warned = false;
  WhenModal([&](wxDialog& warning) {
    warned = dynamic_cast<ElectricWarningDialog*>(&warning) != nullptr;
    SaveScreenshot(&warning, "run_warning");
    warning.EndModal(wxID_OK);
  });
  frame_->StartMeasuring();
  EXPECT_TRUE(warned);

  // The question reaches the frame, which shows it while the run waits; accepted.
  wxString question;
  wxString statusAtQuestion;
  WhenModal([&](wxDialog& shown) {
    question = GetMeasureErrorExchange().message;
    statusAtQuestion = Field0();
    shown.EndModal(MEASURE_ERROR_ACCEPT);
  });
  ASSERT_TRUE(PumpUntil([&] { return !question.empty(); }, 20000));
  EXPECT_NE(wxString::npos, question.find("No contact between electrode 1 and 6"));
  EXPECT_TRUE(statusAtQuestion.StartsWith("Measuring: 0/5")) << statusAtQuestion;

  // The next group measures: progress and phase in the status bar.
  ASSERT_TRUE(PumpUntil(
      [&] { return Field0().StartsWith("Measuring: 1/5 ") && Field0().Contains(" n="); }, 20000))
      << Field0();
  SaveScreenshot(frame_, "run_status");
  EXPECT_FALSE(record_->marks.empty());
  if (!record_->marks.empty()) {
    EXPECT_EQ(kStatusAcceptedAfterError, record_->marks[0]);
  }

  // F10 in the run: stopped, resumed, running again until the first Done phase.
  ASSERT_TRUE(IsMeasuring());
  std::vector<wxString> states;
  WhenModal([&](wxDialog& shown) {
    auto& pause = dynamic_cast<PauseDialog&>(shown);
    ASSERT_TRUE(PumpUntil(
        [&] { return pause.GetStatusText()->GetLabel() == "Measuring has been stopped."; }, 20000));
    states.push_back(pause.GetStatusText()->GetLabel());
    SaveScreenshot(&shown, "run_pause");
    SettingsBase* resume = pause.GetButtonList()->GetRows()[0];
    ASSERT_TRUE(FocusAndWait(resume));
    SendKeyDown(resume, WXK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return pause.IsRestarted(); }, 20000));
    states.push_back(pause.GetStatusText()->GetLabel());
  });
  EXPECT_TRUE(SendCharHook(frame_->GetPageMgr()->GetCurrentPage(), WXK_F10));
  EXPECT_EQ((std::vector<wxString>{"Measuring has been stopped.", "Measurement is running."}),
            states);
  // The dialog ended on the restarted run's Done phase; the progress page is asked for.
  EXPECT_TRUE(PumpUntil([&] { return frame_->GetPageMgr()->GetCurrentPage()->GetId() == 7027; }));
  const bool measuringAtPageChange = IsMeasuring();

  // The run ends with its data points done. Showing a page empties the status text, so on a
  // loaded machine where the run ended before the page change was handled, the blank is right.
  EXPECT_TRUE(PumpUntil([&] { return !IsMeasuring(); }, 120000));
  if (measuringAtPageChange) {
    EXPECT_TRUE(PumpUntil([&] { return Field0() == "Measuring done!"; }, 120000)) << Field0();
  } else {
    PumpEvents(50);
    EXPECT_TRUE(Field0() == "Measuring done!" || Field0() == " ") << Field0();
  }
}

// While a run goes on, its project and task stay the instrument's: the verbs that would open
// or make another project or task do nothing. A page asks first whether a run goes on, but a
// run the console starts after that question must not lose its task while it measures it.
TEST_F(MeasuringRunGuiTest, WhileARunGoesOnItsProjectAndTaskStay) {
  record_->onPhase = [](int) { std::this_thread::sleep_for(milliseconds(4 * kPhaseMs)); };
  ASSERT_TRUE(control_.StartMeasuring(MeasuringStart::kMeasuringPages).Asked());
  ASSERT_TRUE(PumpUntil([] { return IsMeasuring(); }, 20000));
  const auto loaded = [] {
    InstrumentLocker lock(__FILE__, __LINE__);
    return std::make_pair(GetInstrument()->GetProject(), GetInstrument()->GetTask());
  };
  const auto before = loaded();
  const size_t projects = control_.ListedProjects().size();
  const wxString directory = control_.OpenProjectDirectory();
  std::vector<std::unique_ptr<Task>> tasks = control_.OpenProjectTasks();
  ASSERT_FALSE(tasks.empty());
  Task made(nullptr, -1);
  control_.LoadNewTaskDefaults(made);

  EXPECT_FALSE(control_.CreateAndOpenProject());
  EXPECT_FALSE(control_.CreateTask(directory, made));
  EXPECT_FALSE(control_.NewTaskFrom(*tasks.front()));
  EXPECT_FALSE(control_.DeleteListedTask(directory, *tasks.front()));
  ASSERT_TRUE(IsMeasuring()) << "the run ended too soon to tell";
  EXPECT_EQ(before, loaded());
  EXPECT_EQ(projects, control_.ListedProjects().size());
  EXPECT_EQ(tasks.size(), control_.OpenProjectTasks().size());

  control_.StopMeasuring();
  EXPECT_TRUE(PumpUntil([] { return !IsMeasuring(); }, 60000));
}

}  // namespace
