// Start-up and shut-down of the program without a GUI, on the main thread. Step 1 queues the
// step-2 event to the application; step 3 runs on the measurement manager's ready event.
// Worker events keep coming to the application for the whole run.

#include "app/quorvane_app.h"

#include <wx/evtloop.h>

#include "app/common_steps.h"
#include "app/hooks.h"
#include "app/quit_signals.h"
#include "core/ui_message_server.h"
#include "engine/measure_mgr.h"

bool QuorvaneApp::OnInit() {
  initialised_ = false;
  if (!RunCommonStep1(argc, argv, options_)) return false;
  // A terminating signal ends the main loop as the console's Q does without a window.
  WatchQuitSignals([this](int signal) {
    NoteQuitSignal(signal);
    ExitMainLoop();
  });
  Bind(wxEventTypeTag<ZulEvent>(zulEVT_PROJECT_CHANGED), &QuorvaneApp::OnProjectChanged, this,
       kZulEventWindowId);
  Bind(wxEventTypeTag<ZulEvent>(zulEVT_INIT_STEP2), &QuorvaneApp::OnInitStep2, this,
       kZulEventWindowId);
  Bind(wxEventTypeTag<ZulEvent>(zulEVT_MEASUREMGR_READY), &QuorvaneApp::OnInitStep3, this,
       kZulEventWindowId);
  FinishStartupStep1();
  ZulEvent step2(zulEVT_INIT_STEP2);
  AddPendingEvent(step2);
  return true;
}

void QuorvaneApp::OnInitStep2(ZulEvent&) {
  const bool projectOpened = RunCommonStep2(options_, this);
  if (projectOpened) OpenActiveProject();
  FinishStartupStep2(projectOpened);
  // Step 3 follows on the measurement manager's message 38, once the hardware exists.
}

void QuorvaneApp::OnInitStep3(ZulEvent&) {
  BeginStartupStep3();
  initialised_ = true;
  InstallConsoleQuitHook();
  // Without a main window only the console starts; the storage check belongs to the window.
  FinishStartupStep3(false);
}

// Without a main window there is no one to tell.
void QuorvaneApp::OnProjectChanged(ZulEvent&) {}

void QuorvaneApp::OnEventLoopExit(wxEventLoopBase* loop) {
  if (loop != nullptr && loop->IsMain()) SetApp(nullptr);
  wxAppConsole::OnEventLoopExit(loop);
}

int QuorvaneApp::OnExit() {
  StopWatchingQuitSignals();
  RunCommonShutdown();
  return wxAppConsole::OnExit();
}
