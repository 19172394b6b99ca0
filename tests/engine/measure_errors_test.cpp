// Test label: threads
// Errors of a measure's group: a read, switch, transmission or software error is retried
// once and ends the run the second time; contact, transmitter, resistivity and current
// errors are skipped unattended or put to the operator, whose answer decides. A thread
// stands in for the operator and gives scripted answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/ui_message_server.h"
#include "engine/measure_double.h"
#include "engine/unattended_mode.h"

namespace {

using namespace measure_double;
using Clock = std::chrono::steady_clock;

// Answers each question with the next scripted answer; registered while it exists.
class Operator {
 public:
  explicit Operator(std::deque<int> answers) : answers_(std::move(answers)) {
    SetMeasureErrorAnswerer(true);
    thread_ = std::thread([this] {
      while (!stop_) {
        if (GetMeasureErrorExchange().wait.IsWaiting()) {
          questions.push_back(GetMeasureErrorExchange().message.utf8_string());
          int answer = MEASURE_ERROR_STOP;
          if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
          }
          AnswerWaitingMeasureError(answer);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~Operator() {
    stop_ = true;
    thread_.join();
    SetMeasureErrorAnswerer(false);
  }
  std::vector<std::string> questions;  // read after the measure ended

 private:
  std::deque<int> answers_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::function<void()> Switch() {
  return [] { throw SwitchError(2, 0, "External units not ready", 2, 0, 1); };
}
std::function<void()> Contact() {
  return [] { throw NoContact(3, 0, 0, "No contact"); };
}
std::function<void()> ReadError(bool restart) {
  return [restart] {
    throw AcqError(3, restart ? "A/D data read error, Restart" : "A/D data read error, Stop",
                   restart);
  };
}
std::function<void()> Unstable() {
  return [] { throw NotStableTransmission(3, 0, 0, "Not stable"); };
}
std::function<void()> Software() {
  return [] { throw SoftwareException(__FILE__, __LINE__, false, "software"); };
}
std::function<void()> Negative() {
  return [] { throw NegativeResistivity(3, 0, 0, "Negative resistivity"); };
}
const std::function<void()> kNone;

// A fresh sequencer on a recording stand-in, measuring in mode 2.
struct Harness {
  explicit Harness(int groups = 1) {
    record.groups = groups;
    record.manager.Add(&member, true);
    sequencer = std::make_unique<Sequencer>(std::make_unique<RecordingHardware>(record));
    AcqSettings settings;
    settings.BaseFreqHz = 0;
    settings.Acq_TimeSec = 0;
    settings.Acq_DelaySec = 0;
    settings.AGC_TimeSec = 0;
    settings.MeasureMode = 2;
    sequencer->SetAcqSettings(settings);
  }
  int Attempts() const {
    int n = 0;
    for (int kind : record.kinds) n += kind == kPhaseKindInit;
    return n;
  }
  // The text of the exception that ended the measure, empty when none did.
  std::string Measure() {
    try {
      sequencer->MeasureOne();
    } catch (const Exception& error) {
      return error.GetText().utf8_string();
    }
    return std::string();
  }

  Record record;
  RecordingMember member{record};
  std::unique_ptr<Sequencer> sequencer;
};

class MeasureErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetUnattendedMode(false); }
  void TearDown() override { SetUnattendedMode(false); }
};

TEST_F(MeasureErrorsTest, ErrorsAreRetriedAskedOrEndTheRunByTheirKind) {
  struct Case {
    const char* name;
    std::vector<std::function<void()>> failures;
    std::deque<int> answers;  // empty: no operator registered
    bool unattended;
    const char* thrown;  // text of the exception that ends the run, or null
    std::vector<int> marks;
    int attempts;
    size_t questions;
  };
  const Case cases[] = {
      {"switch error once", {Switch()}, {}, false, nullptr, {1}, 2, 0},
      {"switch error twice", {Switch(), Switch()}, {}, false, "Too many Switch errors", {}, 2, 0},
      {"read error, restart, once", {ReadError(true)}, {}, false, nullptr, {1}, 2, 0},
      {"read error, restart, twice",
       {ReadError(true), ReadError(true)},
       {},
       false,
       "Too many AcqError",
       {},
       2,
       0},
      {"read error, stop", {ReadError(false)}, {}, false, "A/D data read error, Stop", {}, 1, 0},
      {"unstable twice",
       {Unstable(), Unstable()},
       {},
       false,
       "Too many not stable transmission",
       {},
       2,
       0},
      {"software twice",
       {Software(), Software()},
       {},
       false,
       "Too many software exception",
       {},
       2,
       0},
      {"switch error, then no contact answered 3",
       {Switch(), Contact()},
       {3},
       false,
       nullptr,
       {3},
       2,
       1},
      {"unattended no contact", {Contact()}, {MEASURE_ERROR_STOP}, true, nullptr, {17}, 1, 0},
      {"unattended negative resistivity", {Negative()}, {}, true, nullptr, {17}, 1, 0},
      {"no contact, stop", {Contact()}, {MEASURE_ERROR_STOP}, false, "No contact", {}, 1, 1},
      {"no contact, accept", {Contact()}, {MEASURE_ERROR_ACCEPT}, false, nullptr, {17}, 1, 1},
      {"negative resistivity, accept",
       {Negative()},
       {MEASURE_ERROR_ACCEPT},
       false,
       nullptr,
       {17},
       1,
       1},
      // Each "try again" renews the retry allowance: a switch error after the third is
      // still retried.
      {"try again three times",
       {Contact(), Contact(), Contact(), Switch()},
       {MEASURE_ERROR_RETRY, MEASURE_ERROR_RETRY, MEASURE_ERROR_RETRY},
       false,
       nullptr,
       {1},
       5,
       3},
      {"no operator: stop", {Contact()}, {}, false, "No contact", {}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness;
    SetUnattendedMode(c.unattended);
    harness.record.failures.assign(c.failures.begin(), c.failures.end());
    std::unique_ptr<Operator> answerer;
    if (!c.answers.empty()) answerer = std::make_unique<Operator>(c.answers);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(c.thrown ? c.thrown : "", harness.Measure());
    const Clock::duration took = Clock::now() - start;
    EXPECT_EQ(c.marks, harness.record.marks);
    EXPECT_EQ(c.attempts, harness.Attempts());
    EXPECT_EQ(c.questions, answerer ? answerer->questions.size() : 0u);
    answerer.reset();
    // An unattended skip of a contact error pauses before the next group.
    if (c.unattended && c.failures.size() == 1 && c.marks == std::vector<int>{17} &&
        std::string(c.name).find("contact") != std::string::npos) {
      EXPECT_GE(took, std::chrono::milliseconds(100));
    }
  }
}

TEST_F(MeasureErrorsTest, AnErrorSwitchesTheCurrentOffAndEndsThePhasesOfTheAttempt) {
  Harness harness;
  harness.record.failures = {Switch()};
  EXPECT_EQ("", harness.Measure());
  // The failed attempt, then the whole plan of the second.
  ASSERT_LE(3u, harness.record.kinds.size());
  EXPECT_EQ("Init, TXOff, Done",
            Trace({harness.record.kinds.begin(), harness.record.kinds.begin() + 3}));
  EXPECT_EQ(kPhaseKindInit, harness.record.kinds[3]);
}

TEST_F(MeasureErrorsTest, AcceptingAllSimilarSkipsThatKindToTheEndOfTheRunWithoutAsking) {
  Harness harness(3);
  harness.record.failures = {Contact(), Contact(), kNone};
  std::unique_ptr<Operator> answerer =
      std::make_unique<Operator>(std::deque<int>{MEASURE_ERROR_ACCEPT_ALL_SIMILAR});
  EXPECT_EQ("", harness.Measure());
  EXPECT_EQ(1u, answerer->questions.size());
  EXPECT_EQ((std::vector<int>{17, 17, 1}), harness.record.marks);
  answerer.reset();
  // Another kind is still asked.
  harness.record.groups = 1;
  harness.record.failures = {Negative()};
  answerer = std::make_unique<Operator>(std::deque<int>{MEASURE_ERROR_STOP});
  EXPECT_EQ("Negative resistivity", harness.Measure());
  EXPECT_EQ(1u, answerer->questions.size());
}

}  // namespace
