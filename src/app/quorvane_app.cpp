// Start-up and shut-down of the program on the main thread. Step 1 queues the step-2 event
// to the application; step 3 runs on the measurement manager's ready event. Until a
// measurement manager creates the hardware, the end of step 2 raises that event itself.

#include "app/quorvane_app.h"

#include <wx/evtloop.h>

#include "app/console_input.h"
#include "core/ui_message_server.h"
#include "engine/instrument.h"
#include "engine/measure_mgr.h"
#include "frontend/channel.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"

namespace {

// Exit status of a command line that was not accepted; help asked for ends with 0.
constexpr int kRejectedCommandLineExit = 1;

int gStep1ExitStatus = -1;

// The console's quit without GUI: the main loop ends on the main thread.
void QuitFromConsole() {
  if (wxTheApp != nullptr) wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
}

// The task whose electrodes the channel descriptions name.
Task* InstrumentTask() {
  Instrument* instrument = GetInstrument();
  return instrument ? instrument->GetTask() : nullptr;
}

std::unique_ptr<DeviceProvider> MakeSimulator() {
  return MakeSimDeviceProvider(ReadSimOptions());
}

}  // namespace

int GetStep1ExitStatus() { return gStep1ExitStatus; }

bool QuorvaneApp::OnInit() {
  initialised_ = false;
  switch (RunStartupStep1(argc, argv, options_)) {
    case StartupStep1Result::kHelpShown:
      gStep1ExitStatus = 0;
      return false;
    case StartupStep1Result::kRejected:
      gStep1ExitStatus = kRejectedCommandLineExit;
      return false;
    case StartupStep1Result::kContinue:
      break;
  }
  RegisterZulEventTypes();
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
  InstallMeasureMgrPeers();
  SetChannelTaskSource(InstrumentTask);
  const bool projectOpened = RunStartupStep2(options_, this, MakeSimulator);
  if (projectOpened) OpenActiveProject();
  FinishStartupStep2(projectOpened);
  // Step 3 follows on the measurement manager's message 38, once the hardware exists.
}

void QuorvaneApp::OnInitStep3(ZulEvent&) {
  BeginStartupStep3();
  initialised_ = true;
  SetConsoleQuitHook(QuitFromConsole);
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
  RunShutdown();
  SetConsoleQuitHook(nullptr);
  SetChannelTaskSource(nullptr);
  return wxAppConsole::OnExit();
}
