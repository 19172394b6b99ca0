// Phase dispatch (which registered object sees which step, in which order) and the
// vocabulary of phase kinds, analyzer states and polarities.
#include "frontend/phase.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Writes every call it receives into a shared log, with the param it recorded.
class RecordingPhase : public Phase {
 public:
  // Holds a reference to the caller's vector. That vector must outlive the object, and sharing it
  // keeps the order of calls across several objects visible.
  RecordingPhase(std::string name, std::vector<std::string>& log)
      : name_(std::move(name)), log_(log) {}
  void PhaseEnd(ChannelAssignment*, int kind, int step, int param) override {
    log_.push_back(name_ + " end k" + std::to_string(kind) + " s" + std::to_string(step) + " p" +
                   std::to_string(param));
  }
  // Logs GetParam() rather than an argument, so the log shows the param the base class recorded
  // before it called OnPhase.
  void OnPhase(ChannelAssignment*, int kind, int step) override {
    log_.push_back(name_ + " change k" + std::to_string(kind) + " s" + std::to_string(step) + " p" +
                   std::to_string(GetParam()));
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

// Overrides the manager's own two hooks and tags its lines "own" and "end", so they can be told
// apart from member lines in the shared log.
class RecordingManager : public PhaseObjectManager {
 public:
  explicit RecordingManager(std::vector<std::string>& log) : log_(log) {}
  void PhaseEnd(ChannelAssignment*, int kind, int step, int) override {
    log_.push_back("manager end k" + std::to_string(kind) + " s" + std::to_string(step));
  }
  void OnPhase(ChannelAssignment*, int kind, int step) override {
    log_.push_back("manager own k" + std::to_string(kind) + " s" + std::to_string(step));
  }

 private:
  std::vector<std::string>& log_;
};

// The transmitter is registered with true and the receiver with false. The flag decides who takes
// part when a step ends.
TEST(PhaseObjectManager, StepsReachMembersInRegistrationOrder) {
  std::vector<std::string> log;
  RecordingManager manager(log);
  RecordingPhase transmitter("tx", log);
  RecordingPhase receiver("rx", log);
  manager.Add(&transmitter, true);
  manager.Add(&receiver, false);

  const int kind = 7;
  const int param = 0x1234;
  // Steps 0 to 3 are sent with the same kind and param, so only the step decides how each call is
  // routed.
  for (int step = 0; step <= 3; ++step) {
    manager.PhaseChange(nullptr, kind, step, param);
  }
  // Each step starts with the manager's own hook, then reaches members in the order they were
  // added. Step 1 instead goes to PhaseEnd, for the manager and for tx alone (the member added
  // with true). p4660 is the param 0x1234 in decimal.
  const std::vector<std::string> expected = {
      "manager own k7 s0", "tx change k7 s0 p4660", "rx change k7 s0 p4660",
      "manager own k7 s1", "manager end k7 s1",     "tx end k7 s1 p4660",
      "manager own k7 s2", "tx change k7 s2 p4660", "rx change k7 s2 p4660",
      "manager own k7 s3", "tx change k7 s3 p4660", "rx change k7 s3 p4660",
  };
  EXPECT_EQ(expected, log);
  // The receiver last saw step 3. It still reports 3, although it got no call at step 1.
  EXPECT_EQ(3, receiver.GetStep());
  EXPECT_EQ(kind, manager.GetKind());
}

TEST(PhaseObjectManager, RemoveTakesAnObjectOutOfBothLists) {
  std::vector<std::string> log;
  // A plain manager is used here, so any log line could only come from a member that was left
  // registered.
  PhaseObjectManager manager;
  RecordingPhase transmitter("tx", log);
  RecordingPhase receiver("rx", log);
  manager.Add(&transmitter, true);
  manager.Add(&receiver, false);

  manager.Remove(&receiver);
  EXPECT_EQ(PhaseList{&transmitter}, manager.Members());
  EXPECT_EQ(PhaseList{&transmitter}, manager.PhaseEndMembers());

  manager.Remove(&transmitter);
  // Removing an object that is not registered must leave both lists as they are.
  manager.Remove(&transmitter);  // no longer registered: nothing happens
  EXPECT_TRUE(manager.Members().empty());
  EXPECT_TRUE(manager.PhaseEndMembers().empty());
  // Steps 0 and 1 cover both the change route and the end route, and with no members neither may
  // log anything.
  manager.PhaseChange(nullptr, 5, 0, 1);
  manager.PhaseChange(nullptr, 5, 1, 1);
  EXPECT_TRUE(log.empty());
}

}  // namespace

namespace {

// Kind 0 has its own names ("---", "unknown"). Every kind from 21 up, including the largest
// unsigned value, falls back to "Unknown" and "phase" with flag 0.
TEST(PhaseKinds, NamesShortNamesAndReportFlags) {
  const struct {
    unsigned kind;
    const char* name;
    const char* shortName;
    int flag;
  } kinds[] = {
      {0, "---", "unknown", 0},
      {1, "Init", "init", 0},
      {2, "Done", "stop", 1},
      {3, "StartRx", "rxstart", 1},
      {4, "StopRx", "rxstop", 1},
      {5, "SP", "sp", 1},
      {6, "SPIP", "spip", 1},
      {7, "RES", "res", 1},
      {8, "IP", "ip", 1},
      {9, "IPOff", "ipminoff", 1},
      {10, "TXSetup", "txSetup", 1},
      {11, "TXOn", "txon", 1},
      {12, "TXOff", "txoff", 1},
      {13, "POLARITYSWITCH", "polswitch", 0},
      {14, "TXStandby", "txstandby", 0},
      {15, "ACQDELAY", "acqdelay", 0},
      {16, "CheckSNR", "snr", 0},
      {17, "AGCInit", "agcinit1", 0},
      {18, "Auto range", "agc", 1},
      {19, "AGCInit2", "agcinit2", 0},
      {20, "ADSetup", "adcstop", 0},
      {21, "Unknown", "phase", 0},
      {0xFFFFFFFFu, "Unknown", "phase", 0},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    EXPECT_EQ(k.name, PhaseKindName(k.kind));
    EXPECT_EQ(k.shortName, PhaseKindShortName(k.kind));
    EXPECT_EQ(k.flag, PhaseKindFlag(k.kind));
  }
}

TEST(PhaseKinds, AnalyzerStatesAndPolarities) {
  const char* const states[] = {"Analyze not started",
                                "Analyze begins",
                                "Analyze initialized",
                                "APhaseReady",
                                "APhaseDone",
                                "APhaseRequestFail",
                                "APhaseRequestRestart",
                                "APhaseReportNegativeData",
                                "APhaseReportErrorLimitOk",
                                "AEnd",
                                "Unknown analyzer state",
                                "Unknown analyzer state"};
  // Indices 10 and 11 both lie past the named states, and each gives "Unknown analyzer state".
  for (unsigned state = 0; state < 12; ++state) {
    EXPECT_EQ(states[state], AnalyzerStateName(state)) << state;
  }
  const struct {
    int polarity;
    const char* name;
  } polarities[] = {{0, "-0-"},  {1, "Pos"},        {7, "Pos"},
                    {-1, "Neg"}, {-2, "Pol error"}, {INT_MIN, "Pol error"}};
  for (const auto& p : polarities) EXPECT_EQ(p.name, PolarityName(p.polarity)) << p.polarity;
}

}  // namespace
