// The terminating signals in the program's own process: the handler notes the quit the moment
// the signal comes, before any loop has read the pipe (a probe procedure that blocks the GUI
// thread then ends as cancelled), and the running loop is handed the signal; the event log and
// the console name each signal. And what one test leaves of a quit, a signal or a status value,
// the next test in the same process does not find (the test program starts each test afresh).
#include "app/quit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "core/status_value.h"
#include "core/ui_message_server.h"

namespace {

// The signals' default actions again once a test is done with them.
class QuitSignalsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    StopWatchingQuitSignals();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
  }
  // Installs the handlers and watches as the applications do; every signal the loop hands on
  // is recorded.
  void Watch() {
    InstallQuitSignalHandlers();
    WatchQuitSignals([this](int signal) { handed.push_back(signal); });
  }
  std::vector<int> handed;
};

// In this order: the first leaves what the second must not find.
TEST_F(QuitSignalsTest, ASignalIsAQuitTheMomentItComes) {
  Watch();
  ASSERT_FALSE(IsQuitRequested());
  raise(SIGTERM);
  EXPECT_TRUE(IsQuitRequested()) << "noted by the handler, with no loop run";
  EXPECT_TRUE(handed.empty());
  TakePendingQuitSignals();
  EXPECT_EQ(std::vector<int>{SIGTERM}, handed);
  GetStatusValues()->Define(STATUS_TEMPERATURE, StatusValue());
}

TEST_F(QuitSignalsTest, TheNextTestStartsWithNoQuitNoSignalAndNoStatusValue) {
  EXPECT_FALSE(IsQuitRequested());
  StatusValue value;
  EXPECT_FALSE(GetStatusValues()->Get(STATUS_TEMPERATURE, &value));
  // Were the last test's signal still noted, this one would be a second and end the process.
  Watch();
  raise(SIGINT);
  TakePendingQuitSignals();
  EXPECT_EQ(std::vector<int>{SIGINT}, handed);
  EXPECT_TRUE(IsQuitRequested());
}

TEST(QuitSignalNames, AsTheEventLogAndTheConsoleNameThem) {
  EXPECT_STREQ("SIGTERM", QuitSignalName(SIGTERM));
  EXPECT_STREQ("SIGINT", QuitSignalName(SIGINT));
  EXPECT_STREQ("SIGHUP", QuitSignalName(SIGHUP));
}

}  // namespace
