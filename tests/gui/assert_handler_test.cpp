// The program's assertion handler: a failed assertion, on the GUI thread or a worker, opens no
// dialog; its file, line, function, condition and message reach standard error and the open
// project's event log, and the code after it runs on.
#include "app/assert_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/debug.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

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
  ProgramAssertHandler() : testHandler_(wxSetAssertHandler(nullptr)) { InstallAssertHandler(); }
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

}  // namespace
