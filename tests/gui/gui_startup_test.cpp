// The GUI half of start-up: the frame shown by screen type, the splash screen and what turns it
// off, the main frame built only after the wait for a late measurement manager and shown on its
// message 38, and the data-storage check with its power-off offer.
#include "gui/framework/gui_startup.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/settings.h>
#include <wx/splash.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/config.h"
#include "core/message.h"
#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "core/ui_message_server.h"
#include "engine/measure_mgr.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/page.h"
#include "gui/framework/page_mgr.h"
#include "gui/gui_test_support.h"
#include "gui/pages/projects_page.h"
#include "gui/pages/welcome_page.h"
#include "gui/sim_frame_fixture.h"
#include "platform/linux/linux_device_provider.h"
#include "sim/sim_device_provider.h"
#include "support/temp_dir.h"

namespace {

// Step 2 builds the frame over the application's session.
class GuiStartupTest : public SimFrameTest {
 protected:
  GuiStartupTest() : SimFrameTest(WithEngineSession()) {}
};

TEST_F(GuiStartupTest, TheScreenTypeDecidesBetweenFullScreenAndAWindow) {
  struct Case {
    const char* legend;
    int screenType;
    bool shown;
    bool fullScreen;
  };
  const Case cases[] = {
      {"none", wxSYS_SCREEN_NONE, true, true},        {"tiny", wxSYS_SCREEN_TINY, true, true},
      {"PDA", wxSYS_SCREEN_PDA, true, true},          {"small", wxSYS_SCREEN_SMALL, true, true},
      {"desktop", wxSYS_SCREEN_DESKTOP, true, false}, {"unknown", 9, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    frame_ = new MainFrame("Quorvane");
    ShowMainFrameForScreen(frame_, c.screenType);
    PumpEvents(50);
    EXPECT_EQ(c.shown, frame_->IsShown());
    EXPECT_EQ(c.fullScreen, frame_->IsFullScreen());
    if (c.fullScreen) {
      // The toolkit's own full-screen size arrives once the frame is on the screen.
      ASSERT_TRUE(PumpUntil([this] { return frame_->IsShownOnScreen(); }));
      PumpEvents(50);
      EXPECT_EQ(wxRect(0, 0, 640, 480), frame_->GetScreenRect()) << "exactly the screen";
    }
    if (c.shown) {
      EXPECT_TRUE(frame_->GetStatusBar()->IsShown()) << "the status bar stays";
      EXPECT_FALSE(frame_->IsFirstShowPending());
    }
    if (c.screenType == wxSYS_SCREEN_DESKTOP) {
      EXPECT_GE(frame_->GetSize().GetWidth(), kMainFrameWidth);
      EXPECT_GE(frame_->GetSize().GetHeight(), kMainFrameHeight);
      EXPECT_EQ(wxSize(kMainFrameWidth, kMainFrameHeight), frame_->GetMinSize());
    }
    frame_->Destroy();
    frame_ = nullptr;
    PumpEvents(10);
  }
}

TEST_F(GuiStartupTest, TheSplashScreenShowsUnlessTheOptionOrTheConfigurationSaysNo) {
  struct Case {
    const char* legend;
    bool noSplash;
    const char* configured;  // "/UI/SplashScreen/Show"; null: not in the file
    bool shown;
  };
  const Case cases[] = {
      {"no_splash wins over the configuration", true, "1", false},
      {"configured off", false, "0", false},
      {"by default", false, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    {
      wxMutexLocker lock(ConfigMutex);
      if (c.configured != nullptr) {
        wxConfigBase::Get()->Write("/UI/SplashScreen/Show", wxString(c.configured));
      } else {
        wxConfigBase::Get()->DeleteEntry("/UI/SplashScreen/Show");
      }
    }
    wxSplashScreen* splash = ShowStartupSplash(c.noSplash);
    EXPECT_EQ(c.shown, splash != nullptr);
    if (splash != nullptr) {
      EXPECT_TRUE(splash->IsShown());
      SaveScreenshot(splash, "startup_splash");
    }
    CloseStartupSplash(splash);
    EXPECT_EQ(nullptr, splash);
  }
}

// The splash screen held the keyboard; without a window manager the frame takes it back
// itself once the splash is gone, or the first key would be lost.
TEST_F(GuiStartupTest, TheFrameHasTheKeyboardOnceTheSplashScreenIsClosed) {
  frame_ = new MainFrame("Quorvane");
  ShowMainFrameForScreen(frame_, wxSYS_SCREEN_SMALL);
  wxSplashScreen* splash = ShowStartupSplash(false);
  ASSERT_NE(nullptr, splash);
  splash->Raise();
  ASSERT_TRUE(PumpUntil([splash] { return IsActiveWindow(splash); }));
  CloseStartupSplash(splash, frame_);
  EXPECT_TRUE(PumpUntil([this] { return IsActiveWindow(frame_); }));
}

// Stands in for the application: step 3 runs on the manager's ready event.
class Step3Target : public wxEvtHandler {
 public:
  explicit Step3Target(MainFrame* frame) : frame_(frame) {
    Bind(wxEventTypeTag<ZulEvent>(zulEVT_MEASUREMGR_READY),
         [this](ZulEvent&) { ShowMainFrameForScreen(frame_, wxSYS_SCREEN_SMALL); });
  }

 private:
  MainFrame* frame_;
};

TEST_F(GuiStartupTest, ALateManagerGetsTheFrameBuiltAfterTheWaitAndShownOnItsReadyMessage) {
  static constexpr int kManagerLateMs = 300;
  const GuiStartupTiming saved = GetGuiStartupTiming();
  GetGuiStartupTiming().managerWaitMs = 10000;
  std::atomic<bool> created{false};
  MeasureMgrHardware hardware;
  hardware.create = [&created] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kManagerLateMs));
    created = true;
  };
  hardware.stopState = [] { return 0; };
  StartMeasureMgr(81, [&] { return new MeasureMgr(hardware, MeasureMgrTiming{20}); });

  frame_ = BuildMainFrameAfterManager("Quorvane");
  EXPECT_TRUE(created) << "the frame is built only once the hardware exists";
  EXPECT_FALSE(frame_->IsShown()) << "step 2 builds the frame hidden";

  // Message 38 reached the application's stand-in through the UI message server.
  Step3Target application(frame_);
  StartUIMessageServer(&application, 50);
  Message(MSG_MEASUREMGR_READY).Broadcast();
  EXPECT_TRUE(PumpUntil([this] { return frame_->IsShown(); }));
  EXPECT_TRUE(frame_->IsFullScreen());

  StopMeasureMgr();
  StopUIMessageServer();
  JoinStoppedThreads();
  GetGuiStartupTiming() = saved;
}

TEST_F(GuiStartupTest, AManagerLaterThanTheWaitStillGetsTheFrameBuilt) {
  const GuiStartupTiming saved = GetGuiStartupTiming();
  GetGuiStartupTiming().managerWaitMs = 50;
  // The hardware is created only once the test lets it.
  std::atomic<bool> release{false};
  std::atomic<bool> created{false};
  MeasureMgrHardware hardware;
  hardware.create = [&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    created = true;
  };
  hardware.stopState = [] { return 0; };
  StartMeasureMgr(81, [&] { return new MeasureMgr(hardware, MeasureMgrTiming{20}); });

  frame_ = BuildMainFrameAfterManager("Quorvane");
  ASSERT_NE(nullptr, frame_);
  EXPECT_FALSE(created) << "start-up went on when the wait failed";
  EXPECT_FALSE(frame_->IsShown());

  release = true;
  StopMeasureMgr();
  JoinStoppedThreads();
  GetGuiStartupTiming() = saved;
}

// Step 3 opens the frame on the welcome page whichever comes first, step 2's project change
// (passed on by the application while the frame does not yet take the events) or the first
// show; only the welcome page is shown, and the first Tab goes on to the project list.
TEST_F(GuiStartupTest, TheFrameOpensOnTheWelcomePageWhicheverComesFirstProjectChangeOrShow) {
  for (const bool changeFirst : {true, false}) {
    SCOPED_TRACE(changeFirst ? "the project change first" : "the first show first");
    frame_ = new MainFrame("Quorvane");
    ZulEvent change(zulEVT_PROJECT_CHANGED);
    if (changeFirst) frame_->ProcessWindowEventLocally(change);
    ShowMainFrameForScreen(frame_, wxSYS_SCREEN_SMALL);
    if (!changeFirst) frame_->ProcessWindowEventLocally(change);
    ASSERT_TRUE(PumpUntil([this] { return frame_->IsShownOnScreen(); }));
    PumpEvents(50);
    PageMgr* pages = frame_->GetPageMgr();
    ASSERT_NE(nullptr, pages->GetCurrentPage());
    EXPECT_EQ(kWelcomePageWindowId, pages->GetCurrentPage()->GetId());
    for (ZulPage* page : pages->GetCurrentCategory()->GetPages())
      EXPECT_EQ(page == pages->GetCurrentPage(), page->IsShown()) << page->GetId();
    SendKeyDown(pages->GetCurrentPage(), WXK_TAB);
    PumpEvents(50);
    EXPECT_EQ(kProjectsPageWindowId, pages->GetCurrentPage()->GetId());
    frame_->Destroy();
    frame_ = nullptr;
    PumpEvents(20);
    SetApp(nullptr);
  }
}

TEST_F(GuiStartupTest, AStorageNotMountedIsReportedAndPowerOffOnlyFollowsYes) {
  frame_ = new MainFrame("Quorvane");
  ShowMainFrameForScreen(frame_, wxSYS_SCREEN_SMALL);
  PumpEvents(50);
  {
    NoModalGuard noDialog;
    CheckDataStorage(frame_, true);
  }
  struct Case {
    const char* legend;
    int answer;
    int powerOffs;
  };
  const Case cases[] = {
      {"No: the system runs on", WXK_ESCAPE, 0},
      {"Yes: one power-off through the platform", WXK_F10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const int before = sim_->HostRecord().PowerOffCount();
    wxString caption;
    wxString question;
    // The question opens only once the notice has ended; its lookup is armed a little later,
    // since a lookup keeps the ending notice's event loop busy.
    wxTimer later;
    later.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      WhenModal([&](wxDialog& confirm) {
        question = confirm.GetTitle();
        SendKeyToDialog(confirm, c.answer);
      });
    });
    WhenModal([&](wxDialog& notice) {
      caption = notice.GetTitle();
      if (c.powerOffs == 0) SaveScreenshot(&notice, "startup_storage_error");
      later.StartOnce(200);
      SendKeyToDialog(notice, WXK_F10);
    });
    CheckDataStorage(frame_, false);
    EXPECT_EQ("Unexpected error", caption);
    EXPECT_FALSE(question.empty()) << "the shut-down question followed";
    EXPECT_EQ(c.powerOffs, sim_->HostRecord().PowerOffCount() - before);
  }
  EXPECT_TRUE(frame_->IsShown());
}

}  // namespace
