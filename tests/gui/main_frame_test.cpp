// The main frame: its category and page table, the worker events before and after its first
// show, the status texts of progress, phases and page changes, its own keys (F12, the exit
// command) and the measure-error questions of the sequencer answered through its dialog.
#include "gui/framework/main_frame.h"

#include <gtest/gtest.h>
#include <wx/artprov.h>
#include <wx/config.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/locks.h"
#include "core/translation.h"
#include "core/ui_message_server.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "engine/sequencer.h"
#include "frontend/phase_kinds.h"
#include "gui/fake_session.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/measuring_dialogs.h"
#include "gui/framework/page.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/relay_board_ui.h"
#include "gui/framework/settings_list.h"
#include "gui/framework/status_bar.h"
#include "gui/framework/text_page.h"
#include "gui/gui_test_support.h"
#include "gui/pages/electrode_table.h"
#include "gui/pages/progress_page.h"
#include "gui/results/pseudo_page.h"
#include "gui/sim_frame_fixture.h"
#include "platform/linux/linux_device_provider.h"
#include "sim/sim_device_provider.h"
#include "support/temp_dir.h"

namespace {

// Pages the frame builds itself; every other slot holds a stand-in.
const std::set<int> kBuiltPages = {7017, 7019, 7020, 7021, 7027, 7028, 7029, 7032, 7035,
                                   7038, 7040, 7041, 7056, 7057, 7059, 7061, 7062, 7063};

// Receives the worker events while it is the target, as the application does before the
// frame's first show.
class RecordingTarget : public wxEvtHandler {
 public:
  RecordingTarget() {
    Bind(wxEventTypeTag<ZulEvent>(zulEVT_PROGRESS),
         [this](ZulEvent& event) { numbers.push_back(event.number); });
  }

  std::vector<int> numbers;
};

class MainFrameTest : public SimFrameTest {
 protected:
  // The frame reads the run's phase and stack number through the application's session.
  MainFrameTest() : SimFrameTest(WithEngineSession()) {
    frame_ = new MainFrame("Quorvane");
    frame_->SetPosition(wxPoint(0, 0));
  }
  void ShowAndSettle() {
    frame_->Show();
    frame_->Raise();
    PumpUntil([this] { return frame_->IsShownOnScreen(); });
    PumpEvents(50);
  }

  // Queues the event as the UI message server does and lets it arrive.
  void Deliver(wxEventType type, int number, double value) {
    ZulEvent event(type);
    event.number = number;
    event.value = value;
    PostToApp(event);
    PumpEvents(10);
  }

  wxString Field0() const { return frame_->GetStatusBar()->GetStatusText(0); }
};

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

TEST_F(MainFrameTest, CategoriesAndPagesFollowTheTableAndEveryPageCanBeShown) {
  struct CategoryRow {
    int id;
    int titleText;
    std::vector<int> pages;
  };
  const CategoryRow categories[] = {
      {7018, 8, {7017, 7019, 7020, 7021}},
      {7022, 9, {7024, 7025, 7026, 7030}},
      {7023, 7, {7027, 7038, 7040, 7032, 7035, 7041, 7029, 7028}},
      {7055, 25, {7056, 7057, 7059, 7061, 7062, 7063}},
  };
  const std::vector<Category*>& built = frame_->GetPageMgr()->GetCategories();
  ASSERT_EQ(4u, built.size());
  size_t slot = 0;
  for (size_t c = 0; c < built.size(); ++c) {
    SCOPED_TRACE("category " + std::to_string(categories[c].id));
    EXPECT_EQ(categories[c].id, built[c]->GetId());
    EXPECT_EQ(Translate(categories[c].titleText), built[c]->GetName());
    EXPECT_FALSE(built[c]->IsShown()) << "nothing is shown before the first show";
    const std::vector<ZulPage*>& pages = built[c]->GetPages();
    ASSERT_EQ(categories[c].pages.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i, ++slot) {
      const MainFramePageSlot& expected = MainFramePageSlots().at(slot);
      SCOPED_TRACE("page " + std::to_string(expected.windowId));
      EXPECT_EQ(categories[c].pages[i], pages[i]->GetId());
      EXPECT_EQ(expected.windowId, pages[i]->GetId());
      EXPECT_EQ(Translate(expected.titleTextId), pages[i]->GetName());
      EXPECT_TRUE(pages[i]->GetMenuIcon().IsOk());
      EXPECT_TRUE(SameBitmap(Art(expected.menuIcon), pages[i]->GetMenuIcon()));
      EXPECT_TRUE(SameBitmap(Art(expected.tabIcon), pages[i]->GetTabIcon()));
      // The SETTINGS category's pages are all built.
      const bool builtPage =
          kBuiltPages.count(expected.windowId) != 0 || expected.categoryId == 7022;
      EXPECT_EQ(!builtPage, dynamic_cast<DummyPage*>(pages[i]) != nullptr);
      if (!builtPage) {
        // A stand-in says plainly that its page is not there yet.
        auto* text = dynamic_cast<wxStaticText*>(pages[i]->GetContentWindow());
        ASSERT_NE(nullptr, text);
        EXPECT_EQ("NOT YET IMPLEMENTED", text->GetLabel());
      }
    }
  }
  EXPECT_NE(nullptr, dynamic_cast<StoragePage*>(built[3]->GetPages()[0]));
  EXPECT_NE(nullptr, dynamic_cast<RelayBoardPage*>(built[3]->GetPages()[4]));
  EXPECT_NE(nullptr, dynamic_cast<ProgressPage*>(built[2]->GetPages()[0]));
  EXPECT_NE(nullptr, dynamic_cast<RESPseudoPage*>(built[2]->GetPages()[2]));

  ShowAndSettle();
  EXPECT_EQ(built[0], frame_->GetPageMgr()->GetCurrentCategory());
  EXPECT_EQ(built[0]->GetPages()[0], frame_->GetPageMgr()->GetCurrentPage());
  for (const MainFramePageSlot& page : MainFramePageSlots()) {
    Deliver(zulEVT_SHOW_WINDOW, page.windowId, 0);
    ASSERT_NE(nullptr, frame_->GetPageMgr()->GetCurrentPage());
    EXPECT_EQ(page.windowId, frame_->GetPageMgr()->GetCurrentPage()->GetId());
    SaveScreenshot(frame_, "frame_" + std::to_string(page.windowId));
  }
}

TEST_F(MainFrameTest, WorkerEventsReachTheApplicationUntilTheFirstShowAndTheFrameAfterIt) {
  RecordingTarget application;
  SetApp(&application);
  EXPECT_TRUE(frame_->IsFirstShowPending());
  Deliver(zulEVT_PROGRESS, 7, 10);
  EXPECT_EQ(std::vector<int>{7}, application.numbers);
  EXPECT_EQ("", frame_->GetStatusTextField());
  EXPECT_FALSE(HasMeasureErrorAnswerer());

  ShowAndSettle();
  EXPECT_FALSE(frame_->IsFirstShowPending());
  EXPECT_EQ(frame_->GetEventHandler(), GetApp());
  EXPECT_TRUE(HasMeasureErrorAnswerer());
  Deliver(zulEVT_PROGRESS, 7, 10);
  EXPECT_EQ(std::vector<int>{7}, application.numbers) << "the frame took it";
  EXPECT_EQ("Measuring: 3/10", frame_->GetStatusTextField());

  // Destroyed, the frame hands the events back to the application and stops answering.
  frame_->Destroy();
  frame_ = nullptr;
  PumpEvents(20);
  EXPECT_NE(nullptr, GetApp());
  EXPECT_FALSE(HasMeasureErrorAnswerer());
}

TEST_F(MainFrameTest, StatusFieldShowsProgressPhaseAndElectrodeTest) {
  ShowAndSettle();
  const wxString phase = PhaseKindName(kPhaseKindTxOn);
  struct Step {
    const char* legend;
    wxEventType type;
    int number;
    double value;
    const char* field;  // with "<phase>" where the phase name stands
  };
  const Step steps[] = {
      {"3 of 10 done", zulEVT_PROGRESS, 7, 10, "Measuring: 3/10"},
      {"a phase follows the progress text", zulEVT_PHASE_CHANGED, kPhaseKindTxOn, 0,
       "Measuring: 3/10 <phase> n=4"},
      {"remaining 0 whatever the total", zulEVT_PROGRESS, 0, 99, "Measuring done!"},
      {"a page change empties the text", zulEVT_SHOW_WINDOW, 7027, 0, " "},
      {"so a phase then starts with the blank", zulEVT_PHASE_CHANGED, kPhaseKindTxOn, 0,
       " <phase> n=4"},
      {"electrode test", zulEVT_ELECTRODE_TEST_PROGRESS, 3, 32, "Test electrode 3/32"},
      {"a negative count is 0", zulEVT_ELECTRODE_TEST_PROGRESS, 1, -5, "Test electrode 1/0"},
      {"a count that is not a number is 0", zulEVT_ELECTRODE_TEST_PROGRESS, 2, std::nan(""),
       "Test electrode 2/0"},
      {"an infinite total is 0", zulEVT_PROGRESS, 1, -std::numeric_limits<double>::infinity(),
       "Measuring: -1/0"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.legend);
    if (step.type == zulEVT_PHASE_CHANGED) {
      ReportPhase(step.number);
      SetStackNumber(4);
    }
    Deliver(step.type, step.number, step.value);
    wxString expected = step.field;
    expected.Replace("<phase>", phase);
    EXPECT_EQ(expected, Field0());
  }
  EXPECT_EQ(7027, frame_->GetPageMgr()->GetCurrentPage()->GetId());
  EXPECT_EQ(0u, EventValueAsCount(-0.5));
  EXPECT_EQ(std::numeric_limits<unsigned>::max(), EventValueAsCount(1e300));
  EXPECT_EQ(12u, EventValueAsCount(12.9));
}

// A stop leaves no progress or phase behind; a run restarted after a stop of the same task
// counts on from the points done before it (the engine's count starts with the points left).
TEST_F(MainFrameTest, StatusFieldAfterStopsAndRestarts) {
  ShowAndSettle();
  const wxString phase = PhaseKindName(kPhaseKindTxOn);
  ReportPhase(kPhaseKindTxOn);
  SetStackNumber(0);
  struct Step {
    const char* legend;
    wxEventType type;
    int number;
    double value;
    const char* field;  // with "<phase>" where the phase name stands
  };
  const Step steps[] = {
      {"a run starts", zulEVT_MEASURING, 1, 0, ""},
      {"285 to go", zulEVT_PROGRESS, 285, 285, "Measuring: 0/285"},
      {"8 done", zulEVT_PROGRESS, 277, 285, "Measuring: 8/285"},
      {"a phase", zulEVT_PHASE_CHANGED, kPhaseKindTxOn, 0, "Measuring: 8/285 <phase> n=0"},
      {"stopped: nothing stale stays", zulEVT_MEASURING, 0, 0, " "},
      {"restarted", zulEVT_MEASURING, 1, 0, " "},
      {"the restart's count goes on", zulEVT_PROGRESS, 277, 277, "Measuring: 8/285"},
      {"one more", zulEVT_PROGRESS, 276, 277, "Measuring: 9/285"},
      {"stopped again", zulEVT_MEASURING, 0, 0, " "},
      {"restarted again", zulEVT_MEASURING, 1, 0, " "},
      {"still going on", zulEVT_PROGRESS, 276, 276, "Measuring: 9/285"},
      {"stopped once more", zulEVT_MEASURING, 0, 0, " "},
      {"another task", zulEVT_TASK_CHANGED, 0, 0, " "},
      {"its run starts", zulEVT_MEASURING, 1, 0, " "},
      {"its count starts at 0", zulEVT_PROGRESS, 276, 276, "Measuring: 0/276"},
      {"done", zulEVT_PROGRESS, 0, 276, "Measuring done!"},
      {"a last phase", zulEVT_PHASE_CHANGED, kPhaseKindTxOn, 0, "Measuring done! <phase> n=0"},
      {"the run's end keeps that it is done", zulEVT_MEASURING, 0, 0, "Measuring done!"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.legend);
    if (step.type == zulEVT_PHASE_CHANGED) ReportPhase(step.number);
    Deliver(step.type, step.number, step.value);
    wxString expected = step.field;
    expected.Replace("<phase>", phase);
    EXPECT_EQ(expected, Field0());
  }
}

// The global keys reach the frame whichever of its windows has the focus: the tests hand them
// to the shown page, and the frame catches them before the page sees them.
TEST_F(MainFrameTest, F12PowersOffThroughThePlatformOnlyAfterTheHighlightedYes) {
  ShowAndSettle();
  FakeSession control;
  const ShutdownStopWait saved = GetShutdownStopWait();
  GetShutdownStopWait() = {3, 10};
  struct Case {
    const char* legend;
    bool measuring;
    std::vector<int> keys;  // in the question; Down moves the highlight to No
    int stops;
    int powerOffs;
  };
  // Whatever the answer, F12 goes no further than the frame: passed on, it would ask again.
  const Case cases[] = {
      {"Escape answers No: nothing happens", false, {WXK_ESCAPE}, 0, 0},
      {"Down, Return: the highlighted No is the answer", false, {WXK_DOWN, WXK_RETURN}, 0, 0},
      {"Return: the highlighted Yes, one power-off at once", false, {WXK_RETURN}, 0, 1},
      {"F10 while measuring: stop, wait, power-off though still measuring", true, {WXK_F10}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    control.measuring = c.measuring;
    control.stops = 0;
    const int before = sim_->HostRecord().PowerOffCount();
    WhenModal([&](wxDialog& shown) {
      EXPECT_TRUE(IsActiveWindow(&shown)) << "the question has the keyboard";
      const std::vector<SettingsBase*> rows = RowsOf(&shown);
      size_t highlighted = 0;
      for (int key : c.keys) {
        for (size_t i = 0; i < rows.size(); ++i) {
          EXPECT_EQ(i == highlighted, rows[i]->IsHighlighted()) << "row " << i;
        }
        SendKeyToDialog(shown, key);
        if (key == WXK_DOWN) ++highlighted;
      }
    });
    EXPECT_TRUE(SendCharHook(frame_->GetPageMgr()->GetCurrentPage(), WXK_F12));
    EXPECT_EQ(c.stops, control.stops);
    EXPECT_EQ(c.powerOffs, sim_->HostRecord().PowerOffCount() - before);
    EXPECT_TRUE(frame_->IsShown());
  }
  GetShutdownStopWait() = saved;
}

// A run that finishes its group after the power-off's stop may meet an error it would ask the
// operator about; nobody can answer under the wait for the stop, so the question is answered
// "stop" and the run ends before the power goes off (rather than when the wait gives up).
// A question asked later finds nobody to ask and is answered "stop" at once.
TEST_F(MainFrameTest, APowerOffAnswersTheRunsQuestionStopSoTheRunEndsFirst) {
  ShowAndSettle();
  class Session : public FakeSession {
   public:
    bool IsMeasuring() override { return running; }
    void StopMeasuring() override { stopAsked = true; }
    std::atomic<bool> running{true};
    std::atomic<bool> stopAsked{false};
  } control;
  const ShutdownStopWait saved = GetShutdownStopWait();
  // Long enough for the run to end when it is let; a run that is not ends by the limit.
  GetShutdownStopWait() = {20, 100};
  std::atomic<int> answer{0};
  std::atomic<int> poweredOffWhileRunning{-1};
  std::thread run([&] {
    while (!control.stopAsked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    answer = AskMeasureError("No contact", kMeasureErrorAllChoices);
    control.running = false;
  });
  const int before = sim_->HostRecord().PowerOffCount();
  WhenModal([](wxDialog& question) { SendKeyToDialog(question, WXK_RETURN); });
  EXPECT_TRUE(SendCharHook(frame_->GetPageMgr()->GetCurrentPage(), WXK_F12));
  poweredOffWhileRunning = control.running ? 1 : 0;
  EXPECT_EQ(before + 1, sim_->HostRecord().PowerOffCount());
  EXPECT_EQ(0, poweredOffWhileRunning.load()) << "the power went off while the run went on";
  // A run left waiting (the fault) is answered here, so that the test ends.
  if (IsMeasureErrorWaiting()) AnswerWaitingMeasureError(MEASURE_ERROR_STOP);
  run.join();
  EXPECT_EQ(MEASURE_ERROR_STOP, answer.load());
  {
    // The question's message, if it arrives now, opens nothing: it was answered.
    NoModalGuard noQuestion;
    PumpEvents(100);
  }
  EXPECT_TRUE(HasMeasureErrorAnswerer()) << "the frame answers the next run's questions again";
  GetShutdownStopWait() = saved;
}

// Lets the first modal dialog run and answers any opened while it runs with Cancel at once,
// counting them.
class NestedDialogCounter : public wxModalDialogHook {
 public:
  NestedDialogCounter() { Register(); }
  ~NestedDialogCounter() override { Unregister(); }
  int nested = 0;

 protected:
  int Enter(wxDialog* /*dialog*/) override {
    if (running_ == 0) {
      ++running_;
      return wxID_NONE;
    }
    ++nested;
    return wxID_CANCEL;
  }
  void Exit(wxDialog* /*dialog*/) override { --running_; }

 private:
  int running_ = 0;
};

// A key typed while a dialog opens reaches the frame until the dialog has taken the keyboard:
// a page key must then open nothing over the dialog (the main menu would run on under F12's
// question, and the keys would go dead once the question is left).
TEST_F(MainFrameTest, PageKeysReachingTheFrameWhileADialogRunsOpenNothing) {
  ShowAndSettle();
  FakeSession control;
  NestedDialogCounter counter;
  ZulDialog dialog(frame_, "Question?", "Caption", wxYES_NO);
  WhenModal([&](wxDialog& shown) {
    SendCharHook(frame_->GetPageMgr()->GetCurrentPage(), WXK_F12);
    SendKeyToDialog(shown, WXK_ESCAPE);
  });
  EXPECT_EQ(wxID_NO, dialog.ShowModal());
  EXPECT_EQ(0, counter.nested);
}

TEST_F(MainFrameTest, TheExitCommandFlushesTheConfigurationAndAPlainCloseDoesNot) {
  const auto fileHolds = [this](const char* text) {
    return TempDir::ReadFile(art_.ConfigFile()).find(text) != std::string::npos;
  };
  ShowAndSettle();
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write("/Test/Marker", "closed plainly");
  }
  frame_->Close(true);
  frame_ = nullptr;
  PumpEvents(30);
  EXPECT_FALSE(fileHolds("closed plainly"));

  frame_ = new MainFrame("Quorvane");
  ShowAndSettle();
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write("/Test/Marker", "exit command");
  }
  // As the console's quit arrives: the UI message server queues the exit command.
  wxEvent* exit = MakeExitCommand(wxID_EXIT, 0);
  GetApp()->QueueEvent(exit);
  wxWeakRef<MainFrame> watched(frame_);
  frame_ = nullptr;
  EXPECT_TRUE(PumpUntil([&] { return watched.get() == nullptr; }));
  EXPECT_TRUE(fileHolds("exit command"));
}

// The console's Q while questions are open: nobody would answer them, so the exit ends them
// (each with its cancelling answer, the innermost first) and closes the frame once their
// callers have gone on.
TEST_F(MainFrameTest, TheExitCommandEndsOpenDialogsBeforeItClosesTheFrame) {
  ShowAndSettle();
  int inner = 0;
  int followUp = 0;
  int outer = 0;
  WhenModal([&](wxDialog&) {
    WhenModal([](wxDialog&) { GetApp()->QueueEvent(MakeExitCommand(wxID_EXIT, 0)); });
    ZulDialog question(frame_, "Inner question?", "Caption", wxYES_NO);
    inner = question.ShowModal();
    // A question its caller asks next while the program ends gets the same answer.
    ZulDialog next(frame_, "Follow-up question?", "Caption", wxYES_NO | wxCANCEL);
    followUp = next.ShowModal();
  });
  {
    MeasureErrorDialog error(frame_, "No contact", "Measuring Error", 15, wxICON_ERROR);
    outer = error.ShowModal();
  }
  EXPECT_EQ(wxID_NO, inner);
  EXPECT_EQ(wxID_CANCEL, followUp);
  EXPECT_EQ(MEASURE_ERROR_STOP, outer);
  wxWeakRef<MainFrame> watched(frame_);
  frame_ = nullptr;
  EXPECT_TRUE(PumpUntil([&] { return watched.get() == nullptr; }));
}

TEST_F(MainFrameTest, F10ShowsTheProgressPageAndF4ExitsThroughTheExitCommand) {
  ShowAndSettle();
  FakeSession control;
  const auto page = [this] { return frame_->GetPageMgr()->GetCurrentPage(); };
  // While measuring the pause dialog comes first; left with the measurement stopped, the
  // progress page is not shown.
  control.measuring = true;
  WhenModal([](wxDialog& shown) {
    EXPECT_NE(nullptr, dynamic_cast<PauseDialog*>(&shown));
    shown.EndModal(wxID_CANCEL);
  });
  EXPECT_TRUE(SendCharHook(page(), WXK_F10));
  PumpEvents(20);
  EXPECT_NE(kProgressPageId, page()->GetId());

  control.measuring = false;
  {
    NoModalGuard noDialog;
    EXPECT_TRUE(SendCharHook(page(), WXK_F10));
    EXPECT_TRUE(PumpUntil([&] { return page()->GetId() == kProgressPageId; }));
  }
  EXPECT_EQ(" ", Field0());
  EXPECT_FALSE(SendCharHook(page(), 'A')) << "other keys go on";

  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write("/Test/Marker", "F4");
  }
  wxWeakRef<MainFrame> watched(frame_);
  EXPECT_TRUE(SendCharHook(page(), WXK_F4));
  frame_ = nullptr;
  EXPECT_TRUE(PumpUntil([&] { return watched.get() == nullptr; }));
  EXPECT_NE(std::string::npos, TempDir::ReadFile(art_.ConfigFile()).find("F4"));
}

// Without an open project the frame's measure start asks its warning and then starts nothing.
TEST_F(MainFrameTest, StartMeasuringWithoutAProjectStartsNothing) {
  ShowAndSettle();
  CreateInstrument();
  WhenModal([](wxDialog& warning) {
    EXPECT_NE(nullptr, dynamic_cast<ElectricWarningDialog*>(&warning));
    warning.EndModal(wxID_OK);
  });
  frame_->StartMeasuring();
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    EXPECT_EQ(nullptr, GetInstrument()->GetProject());
    DestroyInstrument();
  }
}

// ---------------------------------------------------------------------------------------
// Measure errors through the sequencer's hand-shake

class MeasureErrorTest : public MainFrameTest {
 protected:
  // The sequencer asks on its own thread, as the measuring run does.
  void Ask(const char* text) {
    asking_ = std::thread([this, text] { answer_ = sequencer_.AskOperator(text); });
  }
  ~MeasureErrorTest() override {
    if (asking_.joinable()) {
      AnswerWaitingMeasureError(MEASURE_ERROR_STOP);
      asking_.join();
    }
  }
  // The message 22 that the sequencer posted, as the UI message server turns it into an event
  // for the frame; handled here at once, since a modal loop inside an event pump would not
  // see the test's own actions.
  // The action runs on the dialog; it is armed only once the question waits, since the lookup
  // of the dialog keeps every event pump before it busy.
  void DeliverQuestion(int mask, std::function<void(wxDialog&)> action) {
    ASSERT_TRUE(PumpUntil([] { return GetMeasureErrorExchange().wait.IsWaiting(); }));
    WhenModal(std::move(action));
    ZulEvent event(zulEVT_MEASURE_ERROR);
    event.number = mask;
    GetApp()->ProcessEvent(event);
  }

  Sequencer sequencer_;
  std::thread asking_;
  std::atomic<int> answer_{0};
};

TEST_F(MeasureErrorTest, MaskZeroOffersAllFourAndTheChosenBitReachesTheWaitingThread) {
  ShowAndSettle();
  const int choices[] = {MEASURE_ERROR_STOP, MEASURE_ERROR_ACCEPT, MEASURE_ERROR_RETRY,
                         MEASURE_ERROR_ACCEPT_ALL_SIMILAR};
  for (int chosen : choices) {
    SCOPED_TRACE("answer " + std::to_string(chosen));
    answer_ = 0;
    Ask("No contact on electrode 5");
    std::vector<int> rows;
    DeliverQuestion(0, [&](wxDialog& shown) {
      EXPECT_NE(nullptr, dynamic_cast<MeasureErrorDialog*>(&shown));
      EXPECT_EQ("Measuring Error", shown.GetTitle());
      rows = RowIdsOf(&shown);
      if (chosen == MEASURE_ERROR_ACCEPT) SaveScreenshot(&shown, "frame_measure_error");
      shown.EndModal(chosen);
    });
    asking_.join();
    EXPECT_EQ(chosen, answer_.load());
    EXPECT_EQ((std::vector<int>{MEASURE_ERROR_STOP, MEASURE_ERROR_RETRY, MEASURE_ERROR_ACCEPT,
                                MEASURE_ERROR_ACCEPT_ALL_SIMILAR}),
              rows);
  }
}

// A window that followed the worker events and stopped (the pause dialog closed, the electrode
// table left) right before the frame shows a question: an event the frame dispatches while the
// question waits must not tidy the frame's handlers under the question's own dispatch, which
// goes on once it is answered (the toolkit asserts when it does).
TEST_F(MeasureErrorTest, AWindowThatStoppedFollowingWorkerEventsLeavesTheQuestionsDispatchIntact) {
  ShowAndSettle();
  struct Case {
    const char* legend;
    std::function<void()> followAndStop;
  };
  const Case cases[] = {
      {"pause dialog", [this] { PauseDialog closed(frame_, false); }},
      {"electrode table",
       [this] {
         auto* page = dynamic_cast<ElectrodeTablePage*>(
             wxWindow::FindWindowById(kElectrodeTablePageId, frame_));
         ASSERT_NE(nullptr, page);
         page->OnActivate();
         page->OnDeactivate();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Ask("No contact on electrode 5");
    ASSERT_TRUE(PumpUntil([] { return GetMeasureErrorExchange().wait.IsWaiting(); }));
    c.followAndStop();
    bool asked = false;
    DeliverQuestion(0, [&](wxDialog& shown) {
      asked = true;
      // An event that no handler of the frame takes: the frame's whole table is gone through.
      ZulEvent unhandled(zulEVT_GPS_STATUS);
      GetApp()->ProcessEvent(unhandled);
      shown.EndModal(MEASURE_ERROR_STOP);
    });
    asking_.join();
    EXPECT_TRUE(asked);
    EXPECT_EQ(MEASURE_ERROR_STOP, answer_.load());
  }
}

// A stop of the run (the console's m or Q) answers the question while its dialog is on the
// screen: the dialog closes by itself, and its own answer changes nothing.
TEST_F(MeasureErrorTest, AQuestionAnsweredByAStopClosesItsDialog) {
  ShowAndSettle();
  Ask("No contact on electrode 5");
  // Ends a dialog that stays: the test goes on either way.
  wxTimer fallback;
  DeliverQuestion(0, [&](wxDialog& shown) {
    EXPECT_TRUE(AnswerWaitingMeasureError(MEASURE_ERROR_STOP));
    fallback.Bind(wxEVT_TIMER, [&shown](wxTimerEvent&) { shown.EndModal(MEASURE_ERROR_RETRY); });
    fallback.StartOnce(10000);
  });
  EXPECT_TRUE(fallback.IsRunning()) << "the dialog stayed until the test ended it";
  fallback.Stop();
  asking_.join();
  EXPECT_EQ(MEASURE_ERROR_STOP, answer_.load());
  EXPECT_FALSE(GetMeasureErrorExchange().wait.IsWaiting());
}

TEST_F(MeasureErrorTest, TheFrameDestroyedWhileAQuestionWaitsAnswersStop) {
  ShowAndSettle();
  Ask("Low monitored current");
  ASSERT_TRUE(PumpUntil([] { return GetMeasureErrorExchange().wait.IsWaiting(); }));
  // The question's event is still queued when the frame goes.
  frame_->Destroy();
  frame_ = nullptr;
  PumpEvents(20);
  asking_.join();
  EXPECT_EQ(MEASURE_ERROR_STOP, answer_.load());
  EXPECT_FALSE(GetMeasureErrorExchange().wait.IsWaiting());
}

}  // namespace
