// The program on the simulated instrument worked with the keypad alone, keys as the X server
// delivers them: a run started from the progress page is paused with F10 and, after Tab has
// moved the focus in the pause dialog, stopped or resumed with Return on the selected row; F12
// asks its question once, and Escape leaves no question open.
#include <gtest/gtest.h>
#include <wx/modalhook.h>

#include <fstream>
#include <optional>
#include <string>

#include "core/message.h"
#include "engine/measure_mgr.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/measuring_dialogs.h"
#include "gui/framework/page.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "gui/pages/progress_page.h"
#include "sim/sim_device_provider.h"

namespace {

const wxString kStopped = "Measuring has been stopped.";

// Counts the modal dialogs that open; after the first, every further one is answered No at
// once, so a question asked again does not hang the test.
class ModalCounter : public wxModalDialogHook {
 public:
  ModalCounter() { Register(); }
  ~ModalCounter() override { Unregister(); }
  int count = 0;

 protected:
  int Enter(wxDialog*) override { return ++count > 1 ? wxID_NO : wxID_NONE; }
  void Exit(wxDialog*) override {}
};

PauseDialog& AsPause(wxDialog& dialog) { return dynamic_cast<PauseDialog&>(dialog); }

// The pause dialog's rows once the measurement has stopped: Tab first, then the row that
// `rowKey` (Up or none) selects, answered with Return.
void TabThenReturnOn(wxDialog& dialog, int stepKey, int rowId, bool* restarted) {
  PauseDialog& pause = AsPause(dialog);
  PressKey(WXK_TAB);
  ASSERT_TRUE(PumpUntil([&] { return pause.GetStatusText()->GetLabel() == kStopped; }, 30000));
  PressKey(WXK_TAB);
  if (stepKey != 0) PressKey(stepKey);
  SettingsList* rows = pause.GetButtonList();
  ASSERT_GE(rows->GetSelectedIndex(), 0);
  EXPECT_EQ(rowId, rows->GetRows()[static_cast<size_t>(rows->GetSelectedIndex())]->GetId());
  SaveTestScreenshot(&dialog, rowId == PauseDialog::kStopRowId ? "_stop" : "_resume");
  PressKey(WXK_RETURN);
  if (restarted != nullptr) {
    // Resumed: the dialog shows the running run until its first Done phase, which may come
    // merged with others; Escape closes the notice, whatever the page behind would make of a
    // Return that arrives after the dialog has closed itself.
    EXPECT_TRUE(PumpUntil([&] { return pause.IsRestarted() || !pause.IsModal(); }, 30000));
    *restarted = pause.IsRestarted();
    EXPECT_TRUE(IsMeasuring());
    if (pause.IsModal()) PressKey(WXK_ESCAPE);
  }
}

class KeypadProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.emplace();
    std::ofstream(root_->Path() / "long_line.xml") << LongLineProtocol();
    program_.emplace(*root_);
    program_->OpenProject();
    ASSERT_GT(program_->CreateTask("Line", "short_spread.xml", "long_line.xml"), 0);
    program_->ShowPage(kProgressPageId);
  }
  void TearDown() override { program_.reset(); }

  // F10 on the progress page while nothing runs: the warning, accepted with Return on OK.
  void StartRun() {
    AnswerModal([](wxDialog& warning) {
      EXPECT_NE(nullptr, dynamic_cast<ElectricWarningDialog*>(&warning));
      PressKey(WXK_RETURN);
    });
    PressKey(WXK_F10);
    // Running, and the page has heard of it: its one row is the stop row.
    ASSERT_TRUE(PumpUntil(
        [this] {
          ProgressList* list = program_->PageById<ProgressPage>(kProgressPageId)->GetList();
          return IsMeasuring() && list->GetRowAction(0) == PROGRESS_ROW_STOP;
        },
        30000));
  }

  std::optional<InstrumentRoot> root_;
  std::optional<SimProgram> program_;
};

TEST_F(KeypadProgramTest, PauseAfterTabStopsOrResumesAndF12AsksOnce) {
  {
    SCOPED_TRACE("F10, Tab, Return on Stop Measuring: closed, the run has stopped");
    StartRun();
    AnswerModal([](wxDialog& dialog) {
      TabThenReturnOn(dialog, 0, PauseDialog::kStopRowId, nullptr);
    });
    PressKey(WXK_F10);
    EXPECT_TRUE(program_->WaitMeasuringEnded());
    PumpEvents(200);
    EXPECT_FALSE(IsMeasuring());
  }
  {
    SCOPED_TRACE("F10, Tab, Return on Resume Measuring: measuring goes on");
    StartRun();
    const size_t postedBefore = program_->Control().posted.size();
    bool restarted = false;
    AnswerModal([&restarted](wxDialog& dialog) {
      TabThenReturnOn(dialog, WXK_UP, PauseDialog::kResumeRowId, &restarted);
    });
    PressKey(WXK_F10);
    EXPECT_TRUE(restarted);
    const std::vector<int>& posted = program_->Control().posted;
    ASSERT_GT(posted.size(), postedBefore);
    EXPECT_EQ(MSG_MEASURE_RESTART, posted.back());
    EXPECT_TRUE(IsMeasuring());
  }
  {
    SCOPED_TRACE("F12, Escape: one question, and none open after it");
    ModalCounter counter;
    std::string caption;
    AnswerModal([&caption](wxDialog& question) {
      caption = question.GetTitle().utf8_string();
      PressKey(WXK_ESCAPE);
    });
    PressKey(WXK_F12);
    PumpEvents(300);
    EXPECT_EQ("Quorvane QV Power Off", caption);
    EXPECT_EQ(1, counter.count);
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(window);
      EXPECT_FALSE(dialog != nullptr && dialog->IsShown()) << dialog->GetTitle();
    }
    EXPECT_EQ(0, program_->Sim().HostRecord().PowerOffCount());
  }
}

}  // namespace
