// Start-up and shut-down with a GUI (see quorvane_gui_app.h). Step 3 runs on the measurement
// manager's ready event, which reaches the application because the frame becomes the event
// target only at its first show.
#include "app/quorvane_gui_app.h"

#include <wx/evtloop.h>
#include <wx/settings.h>
#include <wx/splash.h>

#include "app/common_steps.h"
#include "app/hooks.h"
#include "app/quit_signals.h"
#include "core/translation.h"
#include "core/ui_message_server.h"
#include "engine/measure_mgr.h"
#include "gui/framework/gui_startup.h"
#include "gui/framework/main_frame.h"

namespace {

// Title of the main frame: the instrument's display name.
constexpr int kTextProductName = 104;

}  // namespace

bool QuorvaneGuiApp::OnInit() {
  initialised_ = false;
  splash_ = nullptr;
  mainFrame_ = nullptr;
  if (!RunCommonStep1(argc, argv, options_)) return false;
  inStartupStep_ = true;
  WatchQuitSignals([this](int signal) { QuitOnSignal(signal); });
  Bind(wxEVT_IDLE, &QuorvaneGuiApp::OnIdle, this);
  InstallGuiResources();
  guiResources_ = true;
  splash_ = ShowStartupSplash(options_.noSplash);
  InstallGuiHooks();
  Bind(wxEventTypeTag<ZulEvent>(zulEVT_PROJECT_CHANGED), &QuorvaneGuiApp::OnProjectChanged, this,
       kZulEventWindowId);
  Bind(wxEventTypeTag<ZulEvent>(zulEVT_INIT_STEP2), &QuorvaneGuiApp::OnInitStep2, this,
       kZulEventWindowId);
  Bind(wxEventTypeTag<ZulEvent>(zulEVT_MEASUREMGR_READY), &QuorvaneGuiApp::OnInitStep3, this,
       kZulEventWindowId);
  FinishStartupStep1();
  inStartupStep_ = false;
  // Step 2 begins with the check for a quit that came in this step.
  ZulEvent step2(zulEVT_INIT_STEP2);
  AddPendingEvent(step2);
  return true;
}

void QuorvaneGuiApp::OnInitStep2(ZulEvent&) {
  if (QuitAtStepEnd()) return;
  inStartupStep_ = true;
  const bool projectOpened = RunCommonStep2(options_, this);
  mainFrame_ = BuildMainFrameAfterManager(Translate(kTextProductName));
  if (projectOpened) OpenActiveProject();
  FinishStartupStep2(projectOpened);
  inStartupStep_ = false;
  QuitAtStepEnd();
}

void QuorvaneGuiApp::OnInitStep3(ZulEvent&) {
  // Start-up ended at a quit; the main loop is on its way out.
  if (quitTaken_) return;
  inStartupStep_ = true;
  BeginStartupStep3();
  initialised_ = true;
  MainFrame* frame = mainFrame_.get();
  if (frame != nullptr) {
    ShowMainFrameForScreen(frame, wxSystemSettings::GetScreenType());
    CloseStartupSplash(splash_, frame);
    SetTopWindow(frame);
  }
  // The shown frame takes a quit from here on as the exit command, which ends the storage
  // notice and its question and closes the frame only once they have returned.
  inStartupStep_ = false;
  if (QuitAtStepEnd()) return;
  if (frame != nullptr) CheckDataStorage(frame, IsStartupDataStorageMounted());
  FinishStartupStep3(mainFrame_.get() != nullptr);
}

void QuorvaneGuiApp::OnProjectChanged(ZulEvent& event) {
  // The frame learns of a change that reached the application (before its first show, or
  // queued here before it became the target); what it passed on itself it has seen.
  MainFrame* frame = mainFrame_.get();
  if (frame != nullptr && event.GetEventObject() != frame) frame->ProcessWindowEventLocally(event);
}

void QuorvaneGuiApp::QuitOnSignal(int signal) {
  NoteQuitSignal(signal);
  quitSignalled_ = true;
  if (!inStartupStep_) Quit();
}

bool QuorvaneGuiApp::QuitAtStepEnd() {
  TakePendingQuitSignals();
  if (!quitSignalled_) return false;
  Quit();
  return true;
}

void QuorvaneGuiApp::Quit() {
  if (quitTaken_) return;
  quitTaken_ = true;
  // A shown frame closes as for the exit command: the page on the screen stores what it holds,
  // the configuration is written. Before it is shown there is nothing to store.
  MainFrame* frame = mainFrame_.get();
  if (frame != nullptr && !frame->IsFirstShowPending() && !frame->IsBeingDeleted()) {
    frame->GetEventHandler()->QueueEvent(MakeExitCommand(wxID_EXIT, 0));
  } else {
    EndMainLoop();
  }
}

void QuorvaneGuiApp::EndMainLoop() {
  if (m_mainLoop != nullptr && wxEventLoopBase::GetActive() == m_mainLoop) {
    ExitMainLoop();
  } else {
    endMainLoopAtIdle_ = true;
  }
}

void QuorvaneGuiApp::OnIdle(wxIdleEvent& event) {
  event.Skip();
  if (endMainLoopAtIdle_ && m_mainLoop != nullptr && wxEventLoopBase::GetActive() == m_mainLoop) {
    endMainLoopAtIdle_ = false;
    ExitMainLoop();
  }
}

void QuorvaneGuiApp::OnEventLoopExit(wxEventLoopBase* loop) {
  if (loop != nullptr && loop->IsMain()) SetApp(nullptr);
  wxApp::OnEventLoopExit(loop);
}

int QuorvaneGuiApp::OnExit() {
  StopWatchingQuitSignals();
  // A frame that still exists stops answering measure errors before the threads are stopped,
  // so a sequencer waiting for an answer ends with "stop measuring".
  if (MainFrame* frame = mainFrame_.get()) {
    SetMeasureErrorAnswerer(false);
    frame->Destroy();
  }
  CloseStartupSplash(splash_);
  RunCommonShutdown();
  RemoveGuiHooks();
  if (guiResources_) RemoveGuiResources();
  return wxApp::OnExit();
}
