// Entry point of the GUI tests: runs GoogleTest inside an initialised GUI application (under
// Xvfb). A toolkit assertion fails the running test instead of opening a dialog, and log
// messages go to standard error. Each test starts with the process-wide state a fresh program
// starts with: no quit asked for, no terminating signal noted or watched, no status value,
// nothing kept of what an earlier test read (the serial number, the protocol directory's
// index, the hardware keys of the configuration), and the display as a fresh X server has it
// (see StartWithAFreshDisplay). Without a display only a death-test child (and the listing of
// the tests) may run: it gets the toolkit's base alone, so fatal errors go to standard error.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/quit_signals.h"
#include "core/instrument_identity.h"
#include "core/status_value.h"
#include "core/ui_message_server.h"
#include "frontend/adc1256.h"
#include "gui/gui_test_support.h"
#include "layout/protocol_index.h"

namespace {

class GuiTestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

void FailOnToolkitAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg) {
  const wxString text = wxString::Format("toolkit assertion \"%s\" in %s: %s", cond, func, msg);
  if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr) {
    ADD_FAILURE_AT(file.utf8_str().data(), line) << text.utf8_str().data();
  } else {
    fprintf(stderr, "%s:%d: %s\n", static_cast<const char*>(file.utf8_str()), line,
            static_cast<const char*>(text.utf8_str()));
  }
}

// Runs that need no display: a death-test child and the listing of the tests (which ctest
// asks for also when it runs the other labels without a display).
bool NeedsNoDisplay(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strstr(argv[i], "internal_run_death_test") != nullptr) return true;
    if (strstr(argv[i], "gtest_list_tests") != nullptr) return true;
  }
  return false;
}

// A test that quits (the exit command, the window's close, a signal) would otherwise cancel
// every later test's progress dialogs at their first update, a status value one test defines
// would be shown by the next, and a value read once from one test's configuration or files
// would be served to the next from its cache. What the X server keeps of an earlier test (the
// pointer's place, the last focus change, windows going) would decide which window gets the
// keyboard.
class FreshProcessState : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    ForgetQuitRequested();
    ForgetQuitSignals();
    GetStatusValues()->Clear();
    ForgetSerialNumber();
    spdb_init();
    Adc1256::ForgetHardwareConfig();
    StartWithAFreshDisplay();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool withoutDisplay = NeedsNoDisplay(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";

  const char* display = getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    if (!withoutDisplay) {
      fprintf(stderr, "the GUI tests need a display: run them under xvfb-run\n");
      return 1;
    }
    wxInitializer base;
    if (!base.IsOk()) return 1;
    return RUN_ALL_TESTS();
  }

  // As the program does: the toolkit's own GL stays off, so the pseudo-section's tests draw
  // as the program does and the test's X server is left as a fresh one is for the programs
  // the tests start (the toolkit's probe records its result on the server). It is read while
  // the display opens; those programs get the environment the tests were given.
  const bool setGdkGl = getenv("GDK_GL") == nullptr;
  if (setGdkGl) setenv("GDK_GL", "disable", 0);
  wxApp::SetInstance(new GuiTestApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    fprintf(stderr, "failed to initialise the toolkit\n");
    return 1;
  }
  if (setGdkGl) unsetenv("GDK_GL");
  wxSetAssertHandler(FailOnToolkitAssert);
  delete wxLog::SetActiveTarget(new wxLogStderr);
  // As the program does at start-up, before the art provider reads any image.
  wxImage::AddHandler(new wxPNGHandler);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState);
  const int status = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return status;
}
