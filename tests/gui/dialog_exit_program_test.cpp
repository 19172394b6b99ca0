// The program on the simulated instrument, worked with the keypad alone, keys as the X server
// delivers them: whichever way a dialog is left (its accept row or Return, its cancel row,
// Escape), and whatever it leads to (the progress of storing a station, of synchronising a
// task, of reading the protocol files, the wait for a run to stop before the power goes off),
// the keys act on the page below it afterwards.
#include <gtest/gtest.h>
#include <wx/app.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/measure_mgr.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/measuring_dialogs.h"
#include "gui/framework/page.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "gui/pages/progress_page.h"
#include "gui/pages/tasks_page.h"
#include "gui/settings/settings_ui.h"
#include "layout/protocol_index.h"
#include "sim/sim_device_provider.h"

namespace {

const wxString kStopped = "Measuring has been stopped.";
// Up and Down presses that reach any row of a dialog.
constexpr int kMaxRowSteps = 16;
// How long a run may take to start or to stop on the simulator.
constexpr int kRunWaitMs = 30000;
// How long a dialog may take to open.
constexpr long kModalAppearMs = 5000;

// A way out of a dialog, by keys.
using WayOut = std::function<void(wxDialog&)>;

// Moves the dialog's selection with Down to the first row that `matches`, then Return.
WayOut ReturnOnRow(std::function<bool(SettingsBase*)> matches) {
  return [matches](wxDialog& dialog) {
    const std::vector<SettingsBase*> rows = RowsOf(&dialog);
    ASSERT_FALSE(rows.empty());
    auto* list = dynamic_cast<SettingsList*>(rows.front()->GetParent());
    ASSERT_NE(nullptr, list);
    const auto selectedMatches = [&] {
      const int index = list->GetSelectedIndex();
      return index >= 0 && index < static_cast<int>(list->GetRows().size()) &&
             matches(list->GetRows()[static_cast<size_t>(index)]);
    };
    for (int step = 0; step < kMaxRowSteps && !selectedMatches(); ++step) PressKey(WXK_DOWN);
    ASSERT_TRUE(selectedMatches());
    PressKey(WXK_RETURN);
  };
}

WayOut ReturnOnRowId(int id) {
  return ReturnOnRow([id](SettingsBase* row) { return row->GetId() == id; });
}

WayOut Press(int key) {
  return [key](wxDialog&) { PressKey(key); };
}

// AnswerModal for a dialog that the answer to `open` opens.
void AnswerModalAfter(const wxDialog& open, WayOut action) {
  AnswerModalWithin(kModalAppearMs, std::move(action), &open);
}

// The pause dialog once its run has stopped, left the given way.
WayOut AfterPause(WayOut leave) {
  return [leave](wxDialog& dialog) {
    auto* pause = dynamic_cast<PauseDialog*>(&dialog);
    ASSERT_NE(nullptr, pause);
    ASSERT_TRUE(
        PumpUntil([pause] { return pause->GetStatusText()->GetLabel() == kStopped; }, kRunWaitMs));
    leave(dialog);
    // A resumed run keeps the dialog until its first phase is done; it closes itself then.
    PumpUntil([pause] { return !pause->IsModal(); }, kRunWaitMs);
  };
}

// F12's question answered Yes: while a run goes on the "Stop measure" wait follows it.
WayOut YesThenWait() {
  return [](wxDialog& question) {
    EXPECT_EQ("Quorvane QV Power Off", question.GetTitle().utf8_string());
    ReturnOnRowId(wxID_YES)(question);
  };
}

class DialogExitProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.emplace();
    // The long line on the spread that rolls along, so that a new station can be made.
    std::string protocol = LongLineProtocol();
    const std::string spread = "short_spread.xml";
    protocol.replace(protocol.find(spread), spread.size(), "short_rollalong_spread.xml");
    std::ofstream(root_->Path() / "long_roll_line.xml") << protocol;
    program_.emplace(*root_);
    program_->OpenProject();
    ASSERT_GT(program_->CreateTask("Line", "short_rollalong_spread.xml", "long_roll_line.xml"), 0);
    // The log entry whose options delete the measurement after it.
    rows_.emplace(*program_);
    rows_->Log("Before measuring");
    rows_->Measure(1);
  }
  void TearDown() override {
    rows_.reset();
    program_.reset();
  }

  ProgressList* ShowProgress() {
    program_->ShowPage(kProgressPageId);
    return program_->PageById<ProgressPage>(kProgressPageId)->GetList();
  }

  // The progress list's selection moved to the first row that `matches`, with Up and Down.
  void SelectProgressRow(const std::function<bool(ProgressList*, long)>& matches) {
    ProgressList* list = ShowProgress();
    long target = -1;
    for (long row = 0; row < list->GetItemCount() && target < 0; ++row) {
      if (matches(list, row)) target = row;
    }
    ASSERT_GE(target, 0);
    for (int step = 0; step < 64 && list->GetFirstSelected() != target; ++step)
      PressKey(list->GetFirstSelected() < target ? WXK_DOWN : WXK_UP);
    ASSERT_EQ(target, list->GetFirstSelected());
  }

  void SelectNewStationRow() {
    SelectProgressRow([](ProgressList* list, long row) {
      return list->GetRowAction(row) == PROGRESS_ROW_NEW_STATION;
    });
  }
  void SelectLogRow() {
    SelectProgressRow([](ProgressList* list, long row) { return list->GetRowLogId(row) > 0; });
  }

  // A run started from the progress page with F10 and the warning's OK, unless one goes on.
  void EnsureRunning() {
    ShowProgress();
    if (IsMeasuring()) return;
    AnswerModal(ReturnOnRowId(wxID_OK));
    PressKey(WXK_F10);
    ASSERT_TRUE(PumpUntil(
        [this] {
          ProgressList* list = program_->PageById<ProgressPage>(kProgressPageId)->GetList();
          return IsMeasuring() && list->GetRowAction(0) == PROGRESS_ROW_STOP;
        },
        kRunWaitMs));
  }
  void EnsureStopped() {
    if (!IsMeasuring()) return;
    program_->Control().StopMeasuring();
    ASSERT_TRUE(program_->WaitMeasuringEnded());
  }

  // Tab shows the next page and Shift+Tab the one before again: the keys reach the page. When
  // they do not, the keyboard is given back to the page, so that the next case starts clean.
  void ExpectKeysAct() {
    PageMgr* pages = program_->Frame()->GetPageMgr();
    ZulPage* below = pages->GetCurrentPage();
    ASSERT_NE(nullptr, below);
    PressKey(WXK_TAB);
    const bool moved = PumpUntil([&] { return pages->GetCurrentPage() != below; }, 2000);
    EXPECT_TRUE(moved) << "Tab did nothing on " << below->GetTitle();
    if (moved) {
      PressKey(WXK_TAB, wxMOD_SHIFT);
      EXPECT_TRUE(PumpUntil([&] { return pages->GetCurrentPage() == below; }, 2000))
          << "Shift+Tab did not come back to " << below->GetTitle();
    }
    if (pages->GetCurrentPage() != below || !moved) {
      program_->Frame()->Raise();
      program_->ShowPage(below->GetId());
      below->SetFocus();
      PumpEvents(100);
    }
  }

  std::optional<InstrumentRoot> root_;
  std::optional<SimProgram> program_;
  std::optional<StoreRows> rows_;
};

TEST_F(DialogExitProgramTest, AfterEveryWayOutOfEveryDialogTheKeysActOnThePageBelow) {
  struct Case {
    const char* legend;
    // Brings the page (and its selection) from which `key` opens the dialog.
    std::function<void()> prepare;
    int key;
    WayOut leave;
    // What the way out did, checked before the keys are tried.
    std::function<void()> check;
  };
  const std::string stations = "SELECT COUNT(*) FROM Stations";
  const std::string datasets = "SELECT COUNT(*) FROM Datasets";
  const auto selectNewStation = [this] { SelectNewStationRow(); };
  const auto selectLog = [this] { SelectLogRow(); };
  const auto running = [this] { EnsureRunning(); };
  const auto idleProgress = [this] {
    EnsureStopped();
    ShowProgress();
  };
  // The create-task dialog reads the protocol files first, under a progress dialog, when
  // they changed since it last did; emptied, the catalogue counts as changed.
  const auto tasksMenu = [this] {
    EnsureStopped();
    spdb_init();
    program_->ShowPage(kTasksPageId);
  };
  const auto createTask = [](WayOut leave) {
    return [leave](wxDialog& menu) {
      // Looked for before the Return that opens it returns (with the dialog closed).
      AnswerModalAfter(menu, leave);
      ReturnOnRowId(kTaskMenuCreate)(menu);
    };
  };
  int stationsBefore = 0;
  const int powerOffsBefore = program_->Sim().HostRecord().PowerOffCount();

  const std::vector<Case> cases = {
      {"new station: Escape", selectNewStation, WXK_RETURN, Press(WXK_ESCAPE),
       [&] { EXPECT_EQ(stationsBefore, rows_->Count(stations)); }},
      {"new station: Cancel row", selectNewStation, WXK_RETURN, ReturnOnRowId(wxID_CANCEL),
       [&] { EXPECT_EQ(stationsBefore, rows_->Count(stations)); }},
      {"new station: OK row, the station stored under a progress dialog", selectNewStation,
       WXK_RETURN, ReturnOnRowId(wxID_OK),
       [&] { EXPECT_EQ(stationsBefore + 1, rows_->Count(stations)); }},
      {"log options: Escape", selectLog, WXK_F11, Press(WXK_ESCAPE),
       [&] { EXPECT_EQ(0, rows_->Count(datasets)); }},
      {"log options: Return on the item, the task synchronised under a progress dialog", selectLog,
       WXK_F11, Press(WXK_RETURN), [&] { EXPECT_EQ(1, rows_->Count(datasets)); }},
      {"question of F12: Escape", idleProgress, WXK_F12, Press(WXK_ESCAPE), nullptr},
      {"question of F12: No row", idleProgress, WXK_F12, ReturnOnRowId(wxID_NO), nullptr},
      {"question of F12: Yes row, the power-off requested", idleProgress, WXK_F12, YesThenWait(),
       [&] { EXPECT_EQ(powerOffsBefore + 1, program_->Sim().HostRecord().PowerOffCount()); }},
      {"start warning: Escape", idleProgress, WXK_F10, Press(WXK_ESCAPE),
       [] { EXPECT_FALSE(IsMeasuring()); }},
      {"start warning: OK row, the run started", idleProgress, WXK_F10, ReturnOnRowId(wxID_OK),
       [] { EXPECT_TRUE(PumpUntil([] { return IsMeasuring(); }, kRunWaitMs)); }},
      {"pause dialog: Resume row", running, WXK_F10,
       AfterPause(ReturnOnRowId(PauseDialog::kResumeRowId)), [] { EXPECT_TRUE(IsMeasuring()); }},
      {"pause dialog: Escape", running, WXK_F10, AfterPause(Press(WXK_ESCAPE)), nullptr},
      {"pause dialog: Stop row", running, WXK_F10,
       AfterPause(ReturnOnRowId(PauseDialog::kStopRowId)),
       [this] { EXPECT_TRUE(program_->WaitMeasuringEnded()); }},
      {"question of F12 while measuring: Yes row, the stop wait, the power-off requested", running,
       WXK_F12, YesThenWait(),
       [&] {
         EXPECT_FALSE(IsMeasuring());
         EXPECT_EQ(powerOffsBefore + 2, program_->Sim().HostRecord().PowerOffCount());
       }},
      {"create-task dialog: Escape", tasksMenu, WXK_F11, createTask(Press(WXK_ESCAPE)), nullptr},
      {"create-task dialog: Cancel row", tasksMenu, WXK_F11, createTask(ReturnOnRowId(wxID_CANCEL)),
       nullptr},
      {"create-task dialog: OK row, the task created, the receiver page shown", tasksMenu, WXK_F11,
       createTask(ReturnOnRowId(wxID_OK)),
       [this] {
         EXPECT_TRUE(PumpUntil([this] {
           return program_->Frame()->GetPageMgr()->GetCurrentPage()->GetId() ==
                  kReceiverSettingsPageId;
         }));
       }},
      {"new station of the task just created, its first: OK row", selectNewStation, WXK_RETURN,
       ReturnOnRowId(wxID_OK), [&] { EXPECT_EQ(stationsBefore + 1, rows_->Count(stations)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_NO_FATAL_FAILURE(c.prepare());
    stationsBefore = rows_->Count(stations);
    AnswerModal(c.leave);
    PressKey(c.key);
    // The dialogs and the progress they lead to have gone.
    EXPECT_TRUE(PumpUntil(
        [] {
          for (wxWindow* window : wxTopLevelWindows) {
            if (dynamic_cast<wxDialog*>(window) != nullptr && window->IsShown()) return false;
          }
          return true;
        },
        kRunWaitMs));
    if (c.check) c.check();
    ExpectKeysAct();
  }
}

}  // namespace
