// Phase dispatch: which registered object sees which step, in which order.
#include "frontend/phase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes every call it receives into a shared log, with the param it recorded.
class RecordingPhase : public Phase {
 public:
  RecordingPhase(std::string name, std::vector<std::string>& log)
      : name_(std::move(name)), log_(log) {}
  void PhaseEnd(ChannelAssignment*, int kind, int step, int param) override {
    log_.push_back(name_ + " end k" + std::to_string(kind) + " s" + std::to_string(step) + " p" +
                   std::to_string(param));
  }
  void OnPhase(ChannelAssignment*, int kind, int step) override {
    log_.push_back(name_ + " change k" + std::to_string(kind) + " s" + std::to_string(step) + " p" +
                   std::to_string(GetParam()));
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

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

TEST(PhaseObjectManager, StepsReachMembersInRegistrationOrder) {
  std::vector<std::string> log;
  RecordingManager manager(log);
  RecordingPhase transmitter("tx", log);
  RecordingPhase receiver("rx", log);
  manager.Add(&transmitter, true);
  manager.Add(&receiver, false);

  const int kind = 7;
  const int param = 0x1234;
  for (int step = 0; step <= 3; ++step) {
    manager.PhaseChange(nullptr, kind, step, param);
  }
  const std::vector<std::string> expected = {
      "manager own k7 s0", "tx change k7 s0 p4660", "rx change k7 s0 p4660",
      "manager own k7 s1", "manager end k7 s1",     "tx end k7 s1 p4660",
      "manager own k7 s2", "tx change k7 s2 p4660", "rx change k7 s2 p4660",
      "manager own k7 s3", "tx change k7 s3 p4660", "rx change k7 s3 p4660",
  };
  EXPECT_EQ(expected, log);
  EXPECT_EQ(3, receiver.GetStep());
  EXPECT_EQ(kind, manager.GetKind());
}

TEST(PhaseObjectManager, RemoveTakesAnObjectOutOfBothLists) {
  std::vector<std::string> log;
  PhaseObjectManager manager;
  RecordingPhase transmitter("tx", log);
  RecordingPhase receiver("rx", log);
  manager.Add(&transmitter, true);
  manager.Add(&receiver, false);

  manager.Remove(&receiver);
  EXPECT_EQ(PhaseList{&transmitter}, manager.Members());
  EXPECT_EQ(PhaseList{&transmitter}, manager.PhaseEndMembers());

  manager.Remove(&transmitter);
  manager.Remove(&transmitter);  // no longer registered: nothing happens
  EXPECT_TRUE(manager.Members().empty());
  EXPECT_TRUE(manager.PhaseEndMembers().empty());
  manager.PhaseChange(nullptr, 5, 0, 1);
  manager.PhaseChange(nullptr, 5, 1, 1);
  EXPECT_TRUE(log.empty());
}

}  // namespace
