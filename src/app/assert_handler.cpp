// The program's assertion handler (see assert_handler.h).
#include "app/assert_handler.h"

#include <wx/app.h>
#include <wx/debug.h>

#include <cstdio>

#include "store/log.h"

namespace {

// Source type of the log row: the instrument itself.
constexpr int kEventSourceInstrument = 1;

// Set on a thread while it queues or writes an assertion's log row: an assertion failing in
// there is only printed, so that it cannot feed itself.
thread_local bool loggingAssertion = false;

// As the toolkit words it: "file(line): assert "condition" failed in function(): message".
wxString FormatAssertion(const wxString& file, int line, const wxString& function,
                         const wxString& condition, const wxString& message) {
  wxString text = wxString::Format("%s(%d): assert \"%s\" failed", file, line, condition);
  if (!function.empty()) text += wxString::Format(" in %s()", function);
  if (!message.empty()) text += ": " + message;
  return text;
}

void WriteAssertionToLog(const wxString& text) {
  loggingAssertion = true;
  LogEvent(kEventSourceInstrument, wxString(), text, wxString());
  loggingAssertion = false;
}

void OnAssertFailed(const wxString& file, int line, const wxString& function,
                    const wxString& condition, const wxString& message) {
  const wxString text = FormatAssertion(file, line, function, condition, message);
  fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
  fflush(stderr);
  if (loggingAssertion || wxTheApp == nullptr) return;
  // The row is written later, on the main thread and outside whatever failed: the assertion
  // may have failed inside the log's own write, which holds the log's lock. Without an open
  // project's log the write does nothing.
  loggingAssertion = true;
  wxTheApp->CallAfter([text] { WriteAssertionToLog(text); });
  loggingAssertion = false;
}

}  // namespace

void InstallAssertHandler() { wxSetAssertHandler(OnAssertFailed); }
