// The program on the simulated instrument, on the demo spread and Wenner protocol, worked with
// real X keys on every page of every category (each category reached through the main menu,
// its pages by Tab): idle, shown while a run goes on, and left shown while a run starts and
// while it ends. On each page Alt must open the main menu and Escape close it, and Tab must
// show another page, whatever the page greys out or hides while measuring.
#include <gtest/gtest.h>
#include <wx/modalhook.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/locks.h"
#include "core/ui_message_server.h"
#include "engine/measure_mgr.h"
#include "gui/framework/app_event_listeners.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/main_menu.h"
#include "gui/framework/measuring_dialogs.h"
#include "gui/framework/page.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "gui/pages/welcome_page.h"
#include "gui/settings/settings_ui.h"
#include "store/project.h"
#include "store/task.h"

namespace {

// How long a run may take to start or to stop on the simulator, and the shown page to hear
// of it.
constexpr int kRunWaitMs = 30000;
// How long the menu may take to open and to close, and a page to follow Tab.
constexpr int kKeyWaitMs = 6000;
// Up or Down presses that reach any entry of the main menu.
constexpr int kMaxMenuSteps = 60;

std::string Utf8(const wxString& text) { return text.utf8_string(); }

// A measure error that a run meets (take-out 1 has no contact, and a busy machine can slow the
// simulated instrument past its limits) is answered "accept all similar" before its dialog
// shows: the run goes on, and the walk is about the page keys.
class AcceptMeasureErrors : public wxModalDialogHook {
 public:
  AcceptMeasureErrors() { Register(); }
  ~AcceptMeasureErrors() override { Unregister(); }

 protected:
  int Enter(wxDialog* dialog) override {
    return dynamic_cast<MeasureErrorDialog*>(dialog) != nullptr ? MEASURE_ERROR_ACCEPT_ALL_SIMILAR
                                                                : wxID_NONE;
  }
  void Exit(wxDialog*) override {}
};

class PageKeysProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Take-out 1 has no contact: a run meets a measure error, as a run on a busy machine may,
    // and the walk goes on past its answer.
    root_.emplace(std::string(), "NoContact=1\n");
    for (const char* demo : {"demo_2x16_spread.xml", "demo_wenner.xml"}) {
      std::filesystem::copy_file(std::filesystem::path(QV_SOURCE_DIR) / "data" / "protocols" / demo,
                                 root_->Path() / demo);
    }
    program_.emplace(*root_);
    // The frame tells the shown page of a run's start or end while it handles the worker's
    // measuring event, the same handling that hands the event to this listener: once a wait
    // has seen the listener's count, that handling is over and the page has heard.
    measuringHeard_.Bind(wxEventTypeTag<ZulEvent>(zulEVT_MEASURING), [this](ZulEvent& event) {
      ++(event.number != 0 ? startsHeard_ : endsHeard_);
    });
    ListenToAppEvents(&measuringHeard_);
    // Asked before the frame's own hook, which counts each dialog that enters its loop: a
    // dialog answered after that count never runs its loop, and the count would keep it.
    acceptMeasureErrors_.emplace();
    program_->OpenProject();
    // The phase times the program ships with: a run outlasts every walk.
    ASSERT_GT(program_->CreateTask("Demo", "demo_2x16_spread.xml", "demo_wenner.xml", 2, ""), 0);
    PlaceStation();
    program_->ShowPage(kWelcomePageWindowId);
  }
  void TearDown() override {
    if (::IsMeasuring()) StopRun();
    StopListeningToAppEvents(&measuringHeard_);
    acceptMeasureErrors_.reset();
    program_.reset();
  }

  // The task's first station, placed as the console's S places it: its data points are what
  // a run measures.
  void PlaceStation() {
    InstrumentLocker lock(__FILE__, __LINE__);
    ::Task* task = program_->GetTask();
    Project* project = program_->GetProject();
    ASSERT_TRUE(task != nullptr && project != nullptr);
    const int station = project->AddStation(task->ID, 1, GridPoint(0, 0, 0));
    ASSERT_GE(station, 0);
    task->SetCurrentStation(station);
    ASSERT_TRUE(task->DatapointsStored());
  }

  PageMgr* Pages() const { return program_->Frame()->GetPageMgr(); }

  // A run of the active task, started as the console starts it (no key, no dialog).
  // Each returns once the shown page has heard of the start or end.
  void StartRun() {
    const int starts = startsHeard_;
    ASSERT_TRUE(program_->Control().StartMeasuring(MeasuringStart::kMeasuringPages).Asked());
    ASSERT_TRUE(PumpUntil([] { return ::IsMeasuring(); }, kRunWaitMs));
    ASSERT_TRUE(PumpUntil([&] { return startsHeard_ > starts; }, kRunWaitMs))
        << "the page did not hear of the run's start";
  }
  void StopRun() {
    program_->Control().StopMeasuring();
    ASSERT_TRUE(program_->WaitMeasuringEnded(kRunWaitMs));
    // Every start heard has its end heard (a run that ended by itself is heard too).
    ASSERT_TRUE(PumpUntil([this] { return endsHeard_ == startsHeard_; }, kRunWaitMs))
        << "the page did not hear of the run's end";
  }

  // Alt opens the main menu on the shown page and Escape closes it, the page staying.
  void ExpectAltOpensTheMenu() {
    ZulPage* page = Pages()->GetCurrentPage();
    bool answered = false;
    bool menu = false;
    AnswerModal([&](wxDialog& dialog) {
      answered = true;
      menu = dynamic_cast<MainMenu*>(&dialog) != nullptr;
      PressKey(WXK_ESCAPE);
    });
    PressKey(WXK_ALT);
    PumpUntil([&] { return answered; }, kKeyWaitMs);
    ASSERT_TRUE(answered) << "Alt opened nothing";
    ASSERT_TRUE(menu) << "Alt opened another dialog";
    ASSERT_TRUE(PumpUntil([] { return !IsMainMenuOpen() && !GetMainMenu()->IsShown(); }))
        << "Escape left the menu open";
    EXPECT_EQ(page, Pages()->GetCurrentPage());
  }

  // Tab shows another page of the category.
  void ExpectTabChangesThePage() {
    ZulPage* page = Pages()->GetCurrentPage();
    PressKey(WXK_TAB);
    ASSERT_TRUE(PumpUntil([&] { return Pages()->GetCurrentPage() != page; }, kKeyWaitMs))
        << "Tab did not change the page";
  }

  // The category shown through the main menu: Alt, Up or Down to its entry, Return.
  void ShowCategoryByMenu(Category* category) {
    const std::vector<Category*>& all = Pages()->GetCategories();
    const auto indexOf = [&all](const Category* c) {
      return std::find(all.begin(), all.end(), c) - all.begin();
    };
    const int step =
        indexOf(category) <= indexOf(Pages()->GetCurrentCategory()) ? WXK_UP : WXK_DOWN;
    bool answered = false;
    bool reached = false;
    AnswerModal([&](wxDialog& dialog) {
      answered = true;
      auto* menu = dynamic_cast<MainMenu*>(&dialog);
      ASSERT_NE(nullptr, menu);
      wxTreeCtrl* tree = menu->GetTree();
      for (int i = 0; i < kMaxMenuSteps && tree->GetSelection() != category->GetTreeItem(); ++i)
        PressKey(step);
      reached = tree->GetSelection() == category->GetTreeItem();
      PressKey(reached ? WXK_RETURN : WXK_ESCAPE);
    });
    PressKey(WXK_ALT);
    PumpUntil([&] { return answered; }, kKeyWaitMs);
    ASSERT_TRUE(answered) << "Alt opened nothing";
    ASSERT_TRUE(reached) << "the menu's entry of " << Utf8(category->GetName());
    ASSERT_TRUE(PumpUntil([&] { return Pages()->GetCurrentCategory() == category; }, kKeyWaitMs))
        << "the menu did not show " << Utf8(category->GetName());
  }

  // Every category through the menu, each of its pages by Tab; `onPage` checks the shown
  // page and ends with Tab having shown the next.
  void WalkEveryPage(const std::string& state, const std::function<void()>& onPage) {
    for (Category* category : Pages()->GetCategories()) {
      SCOPED_TRACE(state + ", category " + Utf8(category->GetName()));
      ASSERT_NO_FATAL_FAILURE(ShowCategoryByMenu(category));
      for (size_t n = 0; n < category->GetPages().size(); ++n) {
        SCOPED_TRACE("page " + Utf8(Pages()->GetCurrentPage()->GetTitle()));
        ASSERT_NO_FATAL_FAILURE(onPage());
      }
    }
  }

  std::optional<InstrumentRoot> root_;
  std::optional<SimProgram> program_;
  std::optional<AcceptMeasureErrors> acceptMeasureErrors_;
  // The measuring events the frame has handled: runs started and runs ended.
  wxEvtHandler measuringHeard_;
  int startsHeard_ = 0;
  int endsHeard_ = 0;
};

// One suite per state, so that the three walks run side by side.
class PageKeysIdleProgramTest : public PageKeysProgramTest {};
class PageKeysWhileRunningProgramTest : public PageKeysProgramTest {};
class PageKeysRunStartsAndEndsProgramTest : public PageKeysProgramTest {};

TEST_F(PageKeysIdleProgramTest, EveryPageTakesThePageKeys) {
  WalkEveryPage("idle", [this] {
    ASSERT_NO_FATAL_FAILURE(ExpectAltOpensTheMenu());
    ASSERT_NO_FATAL_FAILURE(ExpectTabChangesThePage());
  });
}

// Keys that reached the program together while it was busy: the menu opened and closed before
// the X server showed it, and the toolkit counts it shown once its map comes late; the
// keyboard was given back to the page that had it before the menu chose another. Nothing is on
// the screen but the frame, and the keys act on the shown page.
TEST_F(PageKeysIdleProgramTest, KeysActBesideAMenuThatCameLateAndAPartOfAHiddenPage) {
  MainMenu* menu = GetMainMenu();
  ASSERT_NE(nullptr, menu);
  // The toolkit's count after the late map.
  menu->wxWindowBase::Show(true);
  ZulPage* hidden = program_->PageById<ZulPage>(kReceiverSettingsPageId);
  ASSERT_NE(nullptr, hidden);
  ASSERT_FALSE(hidden->IsShown());
  ASSERT_FALSE(RowsOf(hidden).empty());
  RowsOf(hidden).front()->SetFocus();
  PumpEvents(200);
  ExpectTabChangesThePage();
  menu->wxWindowBase::Show(false);
}

// Each page shown, by Tab, while the run goes on (a run that ends is started again).
TEST_F(PageKeysWhileRunningProgramTest, EveryPageShownDuringTheRunTakesThePageKeys) {
  StartRun();
  WalkEveryPage("during a run", [this] {
    if (!::IsMeasuring()) ASSERT_NO_FATAL_FAILURE(StartRun());
    ASSERT_NO_FATAL_FAILURE(ExpectAltOpensTheMenu());
    ASSERT_NO_FATAL_FAILURE(ExpectTabChangesThePage());
  });
}

TEST_F(PageKeysRunStartsAndEndsProgramTest, EveryPageLeftShownTakesThePageKeys) {
  WalkEveryPage("a run started and ended on the page", [this] {
    ASSERT_NO_FATAL_FAILURE(StartRun());
    {
      SCOPED_TRACE("the run started");
      ASSERT_NO_FATAL_FAILURE(ExpectAltOpensTheMenu());
    }
    ASSERT_NO_FATAL_FAILURE(StopRun());
    SCOPED_TRACE("the run ended");
    ASSERT_NO_FATAL_FAILURE(ExpectAltOpensTheMenu());
    ASSERT_NO_FATAL_FAILURE(ExpectTabChangesThePage());
  });
}

}  // namespace
