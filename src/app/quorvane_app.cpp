// Start-up and shut-down of the program on the main thread. Step 2 is queued by step 1 and
// step 3 by step 2: until the measurement manager reports its hardware ready, the end of
// step 2 stands for that report.

#include "app/quorvane_app.h"

#include "core/console_input.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"

namespace {

// Exit status of a command line that was not accepted; help asked for ends with 0.
constexpr int kRejectedCommandLineExit = 1;

// The console's quit without GUI: the main loop ends on the main thread.
void QuitFromConsole() {
  if (wxTheApp != nullptr) wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
}

int gStep1ExitStatus = -1;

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
  FinishStartupStep1();
  CallAfter(&QuorvaneApp::OnInitStep2);
  return true;
}

void QuorvaneApp::OnInitStep2() {
  const bool projectOpened = RunStartupStep2(options_, MakeSimulator);
  FinishStartupStep2(projectOpened);
  // No measurement manager reports its hardware yet: step 3 follows at once.
  CallAfter(&QuorvaneApp::OnInitStep3);
}

void QuorvaneApp::OnInitStep3() {
  BeginStartupStep3();
  initialised_ = true;
  SetConsoleQuitHook(QuitFromConsole);
  // Without a main window only the console starts; the storage check belongs to the window.
  FinishStartupStep3(false);
}

int QuorvaneApp::OnExit() {
  RunShutdown();
  SetConsoleQuitHook(nullptr);
  return wxAppConsole::OnExit();
}
