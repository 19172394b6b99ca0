// The welcome page on the simulated instrument: the activity rows without and with a task and
// where Return on them leads, the rows following project and task changes on the screen, the
// information texts before and after the main frame is shown (serial number from the root's
// file, the simulated receiver's channels and transmitter software, the network text), and the
// texts without the boards.
#include "gui/pages/welcome_page.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/instrument_identity.h"
#include "core/locks.h"
#include "core/network_info.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "gui/pages/projects_page.h"
#include "gui/pages/tasks_page.h"
#include "sim/sim_device_provider.h"
#include "store/task.h"

namespace {

std::string Text(const wxString& text) { return text.utf8_string(); }

struct Row {
  int id;
  std::string label;
  bool highlighted;
};

std::vector<Row> RowsOfList(WelcomePage* page) {
  std::vector<Row> rows;
  for (SettingsBase* row : page->GetActivityList()->GetRows())
    rows.push_back({row->GetId(), Text(row->GetLabel()), row->IsHighlighted()});
  return rows;
}

int ShownPageId(SimProgram& program) {
  ZulPage* page = program.Frame()->GetPageMgr()->GetCurrentPage();
  return page != nullptr ? page->GetId() : -1;
}

// The software version in the simulated transmitter controller's identity block: the fourth of
// its 16-byte, zero-padded text fields.
std::string SimTransmitterVersion(SimProgram& program) {
  constexpr size_t kFieldBytes = 16;
  constexpr size_t kVersionField = 3;
  const std::array<uint8_t, 80> identity = program.Sim().TxController().Identity();
  const char* text = reinterpret_cast<const char*>(identity.data() + kVersionField * kFieldBytes);
  return std::string(text, strnlen(text, kFieldBytes));
}

std::string IdentityLines() {
  return "Serial Number: QV-TEST\nSoftware: " + Text(GetVersionText(1)) + "\n";
}

class WelcomePageTest : public ::testing::Test {
 protected:
  WelcomePage* ShowWelcome() {
    // Via another page, so that the welcome page is activated afresh.
    program_->ShowPage(kProjectsPageWindowId);
    program_->ShowPage(kWelcomePageWindowId);
    return program_->PageById<WelcomePage>(kWelcomePageWindowId);
  }

  InstrumentRoot root_;
  std::optional<SimProgram> program_{std::in_place, root_};
};

// Without a task: the task-missing row (to the tasks page) and the projects row (to the
// projects page); with a task: its name (to the progress page) and the projects row.
TEST_F(WelcomePageTest, ActivityRowsAndWhereReturnLeads) {
  program_->OpenProject();
  WelcomePage* page = ShowWelcome();
  {
    SCOPED_TRACE("no task");
    const std::vector<Row> rows = RowsOfList(page);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(kWelcomeTaskMissingButtonId, rows[0].id);
    EXPECT_EQ("< Task is missing. Please create a new task! >", rows[0].label);
    EXPECT_TRUE(rows[0].highlighted);
    EXPECT_EQ(kWelcomeProjectsButtonId, rows[1].id);
    EXPECT_EQ("< Show List of Projects >", rows[1].label);
    EXPECT_FALSE(rows[1].highlighted);
    SaveTestScreenshot(program_->Frame(), "_no_task");
    PressKey(WXK_RETURN);
    EXPECT_TRUE(PumpUntil([this] { return ShownPageId(*program_) == kTasksPageWindowId; }));
  }
  {
    SCOPED_TRACE("Down, Return: the projects page");
    ShowWelcome();
    PressKey(WXK_DOWN);
    PressKey(WXK_RETURN);
    EXPECT_TRUE(PumpUntil([this] { return ShownPageId(*program_) == kProjectsPageWindowId; }));
  }
  program_->CreateTask("Line 1", "short_spread.xml", "short_wenner.xml");
  std::string taskName;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    ASSERT_NE(nullptr, program_->GetTask());
    taskName = Text(program_->GetTask()->Name);
  }
  // The store's progress dialog of the new task leaves the keyboard with no window.
  ASSERT_TRUE(FocusAndWait(program_->PageById<AllProjectsPage>(kProjectsPageWindowId)->GetList()));
  {
    SCOPED_TRACE("a loaded task");
    page = ShowWelcome();
    const std::vector<Row> rows = RowsOfList(page);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(kWelcomeFirstTaskButtonId, rows[0].id);
    EXPECT_EQ("< " + taskName + " >", rows[0].label);
    EXPECT_TRUE(rows[0].highlighted);
    EXPECT_EQ(kWelcomeProjectsButtonId, rows[1].id);
    SaveTestScreenshot(program_->Frame(), "_task");
    PressKey(WXK_RETURN);
    EXPECT_TRUE(PumpUntil([this] { return ShownPageId(*program_) == kProgressPageId; }));
  }
}

// On the screen, the activity list follows the project and task changes made elsewhere (the
// console's P and T): a new task is named at once, and a new project without one asks for a
// task again. A change that leaves the task as it was leaves the list as the operator left it.
TEST_F(WelcomePageTest, TheShownActivityListFollowsProjectAndTaskChanges) {
  program_->OpenProject();
  WelcomePage* page = ShowWelcome();
  ASSERT_EQ(kWelcomeTaskMissingButtonId, RowsOfList(page).at(0).id);
  program_->CreateTask("Line 1", "short_spread.xml", "short_wenner.xml");
  std::string taskName;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    ASSERT_NE(nullptr, program_->GetTask());
    taskName = Text(program_->GetTask()->Name);
  }
  const auto firstRow = [page] {
    const std::vector<Row> rows = RowsOfList(page);
    return rows.empty() ? Row{-1, "", false} : rows[0];
  };
  EXPECT_TRUE(PumpUntil([&] { return firstRow().id == kWelcomeFirstTaskButtonId; }))
      << "the task change";
  EXPECT_EQ("< " + taskName + " >", firstRow().label);
  EXPECT_TRUE(firstRow().highlighted);
  {
    SCOPED_TRACE("a change that keeps the task (a new station) leaves the highlight alone");
    PressKey(WXK_DOWN);
    ASSERT_TRUE(RowsOfList(page).at(1).highlighted);
    page->OnTaskChanged();
    PumpEvents(50);
    const std::vector<Row> rows = RowsOfList(page);
    ASSERT_EQ(2u, rows.size());
    EXPECT_FALSE(rows[0].highlighted);
    EXPECT_TRUE(rows[1].highlighted);
  }
  program_->OpenProject("Second");
  EXPECT_TRUE(PumpUntil([&] { return firstRow().id == kWelcomeTaskMissingButtonId; }))
      << "the project change";
  EXPECT_EQ(2u, RowsOfList(page).size());
}

// Before the main frame is shown only the identity lines; once it is, the receiver's channels,
// the transmitter's software and the network text.
TEST_F(WelcomePageTest, InformationBeforeAndAfterTheFrameIsShown) {
  WelcomePage* page = program_->PageById<WelcomePage>(kWelcomePageWindowId);
  ASSERT_NE(nullptr, page);
  const int channels = program_->Sim().AdcBus().PresentMeasuringConverters();
  ASSERT_EQ(12, channels);
  const std::string channelText = "Available Channels: " + std::to_string(channels) + " ";
  const std::string version = SimTransmitterVersion(*program_);
  ASSERT_FALSE(version.empty());
  {
    SCOPED_TRACE("shown at start-up");
    EXPECT_EQ(IdentityLines() + channelText, Text(page->GetLeftInfo()->GetLabel()));
    EXPECT_EQ("Transmitter: " + version + "\n" + NetworkInfo(true).GetText(),
              Text(page->GetRightInfo()->GetLabel()));
  }
  {
    SCOPED_TRACE("frame hidden: the boards are not read");
    program_->Frame()->Hide();
    page->UpdateInfo();
    EXPECT_EQ(IdentityLines(), Text(page->GetLeftInfo()->GetLabel()));
    EXPECT_EQ("", Text(page->GetRightInfo()->GetLabel()));
    program_->Frame()->Show();
    ASSERT_TRUE(PumpUntil([this] { return program_->Frame()->IsShownOnScreen(); }));
  }
  {
    SCOPED_TRACE("the network text comes from its provider");
    page->SetNetworkTextProvider([] { return wxString("eth0\n10.1.2.3"); });
    page->UpdateInfo();
    EXPECT_EQ("Transmitter: " + version + "\neth0\n10.1.2.3",
              Text(page->GetRightInfo()->GetLabel()));
  }
}

// While another thread holds the boards (a run being prepared), a session's first reading of
// them does not wait: the channel and transmitter lines are left out (as without boards) until
// the boards are free, and then come without the page being shown again.
TEST_F(WelcomePageTest, TheFirstReadingOfTheBoardsComesOnceTheyAreFree) {
  WelcomePage* page = ShowWelcome();
  ASSERT_NE(nullptr, page);
  const std::string left = Text(page->GetLeftInfo()->GetLabel());
  const std::string right = Text(page->GetRightInfo()->GetLabel());
  ASSERT_NE(std::string::npos, left.find("Available Channels: ")) << left;
  ASSERT_NE(std::string::npos, right.find("Transmitter: ")) << right;
  // A session that has not read the boards yet, as at start-up.
  EngineSession fresh;
  InstallInstrumentSession(&fresh);
  {
    // Far longer than any wait a page may make: a page that waits fails rather than hangs.
    BoardsHeldElsewhere held(std::chrono::seconds(30));
    page->UpdateInfo();
    EXPECT_FALSE(held.Released()) << "the page waited for the boards";
    EXPECT_EQ(IdentityLines(), Text(page->GetLeftInfo()->GetLabel()));
    EXPECT_EQ(NetworkInfo(true).GetText(), Text(page->GetRightInfo()->GetLabel()));
    held.Release();
    EXPECT_TRUE(PumpUntil([&] { return Text(page->GetLeftInfo()->GetLabel()) == left; }))
        << Text(page->GetLeftInfo()->GetLabel());
    EXPECT_EQ(right, Text(page->GetRightInfo()->GetLabel()));
  }
  InstallInstrumentSession(&program_->Control());
}

// Without the measurement manager there are no boards: the shown frame leaves the channel and
// transmitter lines out.
TEST(WelcomePageWithoutBoards, LeavesTheirLinesOut) {
  InstrumentRoot root;
  SimProgramOptions options;
  options.startManager = false;
  SimProgram program(root, options);
  WelcomePage* page = program.PageById<WelcomePage>(kWelcomePageWindowId);
  ASSERT_NE(nullptr, page);
  page->UpdateInfo();
  EXPECT_EQ(IdentityLines(), Text(page->GetLeftInfo()->GetLabel()));
  EXPECT_EQ(NetworkInfo(true).GetText(), Text(page->GetRightInfo()->GetLabel()));
  const std::vector<Row> rows = RowsOfList(page);
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(kWelcomeTaskMissingButtonId, rows[0].id);
}

}  // namespace
