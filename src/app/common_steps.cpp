// Shared start-up and shut-down steps of both application classes (see common_steps.h).
#include "app/common_steps.h"

#include "app/hooks.h"
#include "app/startup.h"
#include "core/ui_message_server.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"

namespace {

// Exit status of a command line that was not accepted; help asked for ends with 0.
constexpr int kRejectedCommandLineExit = 1;

int gStep1ExitStatus = -1;

std::unique_ptr<DeviceProvider> MakeSimulator() { return MakeSimDeviceProvider(ReadSimOptions()); }

}  // namespace

int GetStep1ExitStatus() { return gStep1ExitStatus; }

bool RunCommonStep1(int argc, wxChar** argv, StartupOptions& options) {
  switch (RunStartupStep1(argc, argv, options)) {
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
  return true;
}

bool RunCommonStep2(const StartupOptions& options, wxEvtHandler* app) {
  return RunStartupStep2(options, app, MakeSimulator);
}

void RunCommonShutdown() {
  RunShutdown();
  RemoveConsoleQuitHook();
}
