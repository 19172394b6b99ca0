// The program's assertion handler (see assert_handler.h).
#include "app/assert_handler.h"

#include <wx/app.h>
#include <wx/debug.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "store/log.h"

namespace {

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

// Per place (file and line): when its last row was written and how often it failed since.
struct PlaceRecord {
  std::chrono::steady_clock::time_point loggedAt;
  int repeats = 0;
};

// Any thread may fail an assertion; nothing done under the lock can fail one.
std::mutex placesMutex;
std::map<std::pair<std::string, int>, PlaceRecord> places;
std::atomic<int> intervalMs{kAssertionLogIntervalMs};

// True when the place's row is due; otherwise counts the repeat and answers its number.
bool TakeLogTurn(const wxString& file, int line, int& repeat) {
  const auto now = std::chrono::steady_clock::now();
  const std::chrono::milliseconds interval(intervalMs.load());
  std::pair<std::string, int> key(file.utf8_string(), line);
  std::lock_guard<std::mutex> lock(placesMutex);
  const auto [at, first] = places.try_emplace(std::move(key));
  PlaceRecord& place = at->second;
  if (first || now - place.loggedAt >= interval) {
    place = PlaceRecord{now, 0};
    return true;
  }
  repeat = ++place.repeats;
  return false;
}

void WriteAssertionToLog(const wxString& text) {
  loggingAssertion = true;
  LogEvent(kEventSourceInstrument, wxString(), text, wxString());
  loggingAssertion = false;
}

void OnAssertFailed(const wxString& file, int line, const wxString& function,
                    const wxString& condition, const wxString& message) {
  const wxString text = FormatAssertion(file, line, function, condition, message);
  int repeat = 0;
  const bool logIt = !loggingAssertion && wxTheApp != nullptr && TakeLogTurn(file, line, repeat);
  if (repeat > 0) {
    fprintf(stderr, "%s (repeat %d since its event-log row; one row per place every %g s)\n",
            static_cast<const char*>(text.utf8_str()), repeat, intervalMs.load() / 1000.0);
  } else {
    fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
  }
  fflush(stderr);
  if (!logIt) return;
  // The row is written later, on the main thread and outside whatever failed: the assertion
  // may have failed inside the log's own write, which holds the log's lock. Without an open
  // project's log the write does nothing.
  loggingAssertion = true;
  wxTheApp->CallAfter([text] { WriteAssertionToLog(text); });
  loggingAssertion = false;
}

}  // namespace

void InstallAssertHandler(int logIntervalMs) {
  {
    std::lock_guard<std::mutex> lock(placesMutex);
    places.clear();
    intervalMs.store(logIntervalMs);
  }
  wxSetAssertHandler(OnAssertFailed);
}
