// The program's assertion handler: a failed assertion, on the GUI thread or a worker, opens no
// dialog; its file, line, function, condition and message reach standard error and the open
// project's event log, and the code after it runs on. A place that fails again and again writes
// one row a minute, however the failures come.
#include "app/assert_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/debug.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/thread_holder.h"
#include "core/ui_message_server.h"
#include "gui/gui_test_support.h"
#include "store/log.h"
#include "store/store_fixture.h"

namespace {

// Standard error goes to a file while the scope lives.
class StderrCapture {
 public:
  explicit StderrCapture(const std::filesystem::path& file) : file_(file) {
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    FILE* target = fopen(file.c_str(), "w");
    dup2(fileno(target), STDERR_FILENO);
    fclose(target);
  }
  ~StderrCapture() { Restore(); }
  // Gives standard error back and answers what was written meanwhile.
  std::string Restore() {
    if (saved_ >= 0) {
      fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    return TempDir::ReadFile(file_);
  }

 private:
  std::filesystem::path file_;
  int saved_ = -1;
};

// The program's handler while the scope lives; the tests' own handler again afterwards.
class ProgramAssertHandler {
 public:
  explicit ProgramAssertHandler(int logIntervalMs = kAssertionLogIntervalMs)
      : testHandler_(wxSetAssertHandler(nullptr)) {
    InstallAssertHandler(logIntervalMs);
  }
  ~ProgramAssertHandler() { wxSetAssertHandler(testHandler_); }

 private:
  wxAssertHandler_t testHandler_;
};

class AssertHandlerTest : public StoreTest {
 protected:
  // The texts of the log's rows, one per line.
  static std::string LogTexts() {
    std::string texts;
    for (int id = 1; id < 50; ++id) {
      const LogRecord record = ReadLogRecord(id);
      if (record.ID >= 0) texts += record.What.utf8_string() + "\n";
    }
    return texts;
  }
  // How many rows the log holds (their ids run from 1 without a gap).
  static int LogRows() {
    int rows = 0;
    while (ReadLogRecord(rows + 1).ID >= 0) ++rows;
    return rows;
  }
};

void FailOnTheGuiThread(bool& after) {
  wxFAIL_MSG("the relay lost its listener");
  after = true;
}

void FailOnAWorker(bool& after) {
  std::thread worker([&after] {
    wxASSERT_MSG(1 + 1 == 3, "the relay lost its listener");
    after = true;
  });
  worker.join();
}

TEST_F(AssertHandlerTest, AFailedAssertionIsWrittenToStderrAndTheLogAndTheProgramGoesOn) {
  struct Case {
    const char* legend;
    const char* project;
    std::function<void(bool&)> fail;
    const char* function;
    const char* condition;
  };
  const Case cases[] = {
      {"GUI thread", "Gui", FailOnTheGuiThread, "FailOnTheGuiThread()", "\"Assert failure\""},
      {"worker thread", "Worker", FailOnAWorker, "operator()()", "\"1 + 1 == 3\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::unique_ptr<Project> project = CreateProject(c.project, "test");
    ASSERT_TRUE(project);
    SetLogProject(std::move(project));
    const size_t windows = wxTopLevelWindows.size();
    bool after = false;
    std::string printed;
    {
      NoModalGuard noDialog;
      ProgramAssertHandler handler;
      StderrCapture capture(dir_ / "stderr.txt");
      c.fail(after);
      printed = capture.Restore();
      // The log's row is written once the main loop runs.
      PumpEvents(50);
    }
    EXPECT_TRUE(after) << "the code after the assertion ran";
    EXPECT_EQ(windows, wxTopLevelWindows.size()) << "no window opened";
    const std::string expected = std::string("assert_handler_test.cpp(");
    EXPECT_NE(std::string::npos, printed.find(expected)) << printed;
    for (const char* part : {c.function, c.condition, "the relay lost its listener"})
      EXPECT_NE(std::string::npos, printed.find(part)) << part << " in " << printed;
    const std::string logged = LogTexts();
    EXPECT_NE(std::string::npos, logged.find("the relay lost its listener")) << logged;
    EXPECT_NE(std::string::npos, logged.find(expected)) << logged;
  }
}

// Stands in for a page's log list: it shows each announced row, and an assertion fails while
// it does, as a list control's may. It stops failing after a while, so that a handler that
// feeds itself fails the test instead of hanging it.
class AssertingLogList : public wxEvtHandler {
 public:
  AssertingLogList() {
    RegisterZulEventTypes();
    Bind(wxEventTypeTag<ZulEvent>(zulEVT_LOG_RECORD), &AssertingLogList::OnLogRecord, this);
  }
  int shown = 0;

 private:
  static constexpr int kFailingShows = 20;
  void OnLogRecord(ZulEvent&) {
    if (++shown <= kFailingShows) wxFAIL_MSG("the list lost its row");
  }
};

// A place that fails over and over, in a loop or in the handler of the very row its last
// failure wrote, reaches the log once in the minute; standard error still hears of every
// repeat and counts it.
TEST_F(AssertHandlerTest, APlaceThatFailsAgainAndAgainWritesOneRowAMinute) {
  std::unique_ptr<Project> project = CreateProject("Repeats", "test");
  ASSERT_TRUE(project);
  SetLogProject(std::move(project));
  AssertingLogList list;
  StartUIMessageServer(&list, WXTHREAD_DEFAULT_PRIORITY);
  ASSERT_NE(nullptr, GetUIMessageServer());
  int after = 0;
  std::string printed;
  {
    NoModalGuard noDialog;
    ProgramAssertHandler handler;
    StderrCapture capture(dir_ / "stderr.txt");
    for (int i = 0; i < 1000; ++i) {
      wxFAIL_MSG("the relay lost its listener");
      ++after;
    }
    // Each turn of the loop would otherwise write the row of the list's last failure, whose
    // announcement makes the list fail again.
    PumpUntil([&] { return list.shown >= 2; });
    PumpEvents(100);
    printed = capture.Restore();
  }
  StopUIMessageServer();
  SetApp(nullptr);
  JoinStoppedThreads();

  EXPECT_EQ(1000, after) << "the code after the assertion ran";
  EXPECT_EQ(2, list.shown) << "the loop's row and the list's own were announced";
  EXPECT_EQ(2, LogRows()) << "the loop's row and the list's";
  const std::string logged = LogTexts();
  EXPECT_NE(std::string::npos, logged.find("the relay lost its listener")) << logged;
  EXPECT_NE(std::string::npos, logged.find("the list lost its row")) << logged;
  const auto lines = [&](const std::string& part) {
    int count = 0;
    for (size_t at = printed.find(part); at != std::string::npos; at = printed.find(part, at + 1))
      ++count;
    return count;
  };
  EXPECT_EQ(1000, lines("the relay lost its listener")) << "every failure printed";
  const size_t tail = std::min<size_t>(printed.size(), 300);
  EXPECT_EQ(1, lines("repeat 999 since")) << printed.substr(printed.size() - tail);
  EXPECT_EQ(2, lines("the list lost its row"));

  // Once the interval has passed the place writes a row again.
  {
    NoModalGuard noDialog;
    ProgramAssertHandler handler(0);
    for (int i = 0; i < 3; ++i) wxFAIL_MSG("the relay lost its listener");
    PumpEvents(50);
  }
  EXPECT_EQ(5, LogRows());
}

}  // namespace
