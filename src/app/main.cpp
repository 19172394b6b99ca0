// The program's entry: picks the application class before the toolkit starts (the console
// application with no_gui, or when the command line will end the run in step 1; else the GUI
// application), then hands the arguments to the toolkit, which creates that application object
// and runs its start-up, event loop and shut-down.

#include <wx/cmdline.h>
#include <wx/init.h>

#include <csignal>
#include <cstdlib>

#include "app/assert_handler.h"
#include "app/common_steps.h"
#include "app/quit_signals.h"
#include "app/quorvane_app.h"
#include "app/quorvane_gui_app.h"
#include "app/startup.h"
#include "core/utils.h"

namespace {

// Whether the command line asks for a GUI: it parses without errors, asks for no help and
// does not give no_gui. A run that prints its usage needs no display.
bool WantsGui(int argc, char** argv) {
  wxCmdLineParser parser(GetStartupCommandLine(), argc, argv);
  return parser.Parse(false) == 0 && !parser.Found("n");
}

wxAppConsole* CreateConsoleApp() {
  wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "quorvane");
  return new QuorvaneApp;
}

wxAppConsole* CreateGuiApp() {
  wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "quorvane");
  return new QuorvaneGuiApp;
}

}  // namespace

int main(int argc, char** argv) {
  // Unless told otherwise the toolkit probes OpenGL while it opens the display, which maps the
  // GL driver (some 50 MB with the software renderer) on the start page. Only the
  // pseudo-section draws with OpenGL, through a canvas of its own that does not need the
  // toolkit's GL, so the probe is off; a GDK_GL the user set stays as it is.
  setenv("GDK_GL", "disable", 0);
  UseUtf8FileNames();
  // First, so that no assertion from here on opens the toolkit's dialog.
  InstallAssertHandler();
  // A write to a pipe or socket whose reader has gone fails with EPIPE instead of ending the
  // program: Ctrl+C in a terminal whose output is piped (to tee, say) ends the reader too, and
  // the quit it asks for must still store what it holds. Lines written then are dropped.
  std::signal(SIGPIPE, SIG_IGN);
  // Before any thread starts: from here on a terminating signal asks for the program's quit.
  InstallQuitSignalHandlers();
  wxAppConsole::SetInitializerFunction(WantsGui(argc, argv) ? CreateGuiApp : CreateConsoleApp);
  const int result = wxEntry(argc, argv);
  // A run that step 1 ended has no event loop; the toolkit then answers -1.
  const int step1Status = GetStep1ExitStatus();
  return step1Status >= 0 ? step1Status : result;
}
