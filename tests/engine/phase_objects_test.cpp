// The hardware holder: readiness codes, the output pattern across phases, the singleton.
#include "engine/phase_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The hardware classes are only declared here; the holder never looks inside them for these
// checks, so a non-owning handle on a stand-in address is enough to make a slot present.
template <typename T>
std::shared_ptr<T> StandIn() {
  static char token;
  return std::shared_ptr<T>(std::shared_ptr<void>(), reinterpret_cast<T*>(&token));
}

namespace {

TEST(PhaseObjects, CheckReadyNamesTheFirstMissingObject) {
  struct Case {
    const char* legend;
    bool hasSwitch, hasReceiver, hasTransmitter;
    int emergencyStop;  // -1 no test given, 0 engaged, 1 clear
    bool transmitterNeeded;
    int code;
  };
  // The order of checks is switch, then receiver, then transmitter, then the emergency stop. The
  // stop is asked only when a transmitter is needed; an empty test counts as engaged.
  const Case cases[] = {
      {"nothing at all: the switch is tested first", false, false, false, 1, true, kNoSwitch},
      {"no switch", false, true, true, 1, true, kNoSwitch},
      {"no receiver", true, false, false, 1, true, kNoReceiver},
      {"no transmitter", true, true, false, 1, true, kNoTransmitter},
      {"no transmitter, even when none is needed", true, true, false, 1, false, kNoTransmitter},
      {"emergency stop engaged", true, true, true, 0, true, kEmergencyStopEngaged},
      {"emergency stop engaged, no current needed", true, true, true, 0, false, kHardwareReady},
      {"no emergency-stop test counts as engaged", true, true, true, -1, true,
       kEmergencyStopEngaged},
      {"all present and clear", true, true, true, 1, true, kHardwareReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    PhaseObjects holder;
    if (c.hasSwitch) holder.SetSwitch(StandIn<S2Switch>());
    if (c.hasReceiver) holder.SetReceiver(StandIn<S2Receiver>());
    int emergencyStopAsked = 0;
    if (c.hasTransmitter) {
      PhaseObjects::EmergencyStopTest test;
      // With -1 the test stays empty, so the holder has no emergency-stop test to call.
      if (c.emergencyStop >= 0) {
        test = [&] {
          ++emergencyStopAsked;
          return c.emergencyStop == 1;
        };
      }
      holder.SetTransmitter(StandIn<S2Transmitter>(), test);
    }
    EXPECT_EQ(c.code, holder.CheckReady(c.transmitterNeeded));
    if (!c.transmitterNeeded) {
      EXPECT_EQ(0, emergencyStopAsked);
    }
  }
}

TEST(PhaseObjects, InitRestoresTheSavedPatternWithOutputFourOn) {
  PhaseObjects holder;
  uint8_t pattern[PhaseObjects::kOutputCount];
  holder.GetOutputPattern(pattern);
  // A fresh holder has no output switched on.
  EXPECT_EQ(0, std::count(pattern, pattern + PhaseObjects::kOutputCount, 1));

  const uint8_t inForce[PhaseObjects::kOutputCount] = {1, 0, 1, 0, 0, 1};
  holder.SetOutputPattern(inForce);
  holder.PhaseChange(nullptr, kPhaseKindIP, 1, 0x42);  // saves the pattern in force
  const uint8_t zeros[PhaseObjects::kOutputCount] = {};
  holder.SetOutputPattern(zeros);

  holder.PhaseChange(nullptr, kPhaseKindIP, 0, 0x43);  // not an Init: no change
  holder.GetOutputPattern(pattern);
  EXPECT_EQ(std::vector<uint8_t>(6, 0), std::vector<uint8_t>(pattern, pattern + 6));

  holder.PhaseChange(nullptr, kPhaseKindInit, 2, 0x44);  // Init, but not step 0
  holder.GetOutputPattern(pattern);
  EXPECT_EQ(std::vector<uint8_t>(6, 0), std::vector<uint8_t>(pattern, pattern + 6));

  // Only an Init at step 0 restores the pattern saved at the IP phase, {1,0,1,0,0,1}, and it also
  // switches output 4 on, giving {1,0,1,0,1,1}.
  holder.PhaseChange(nullptr, kPhaseKindInit, 0, 0x45);
  holder.GetOutputPattern(pattern);
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 1, 0, 1, 1}), std::vector<uint8_t>(pattern, pattern + 6));
}

// Logs the steps it receives, and through which call.
class StepLog : public Phase {
 public:
  // Keeps a reference to the log, so the log must outlive the StepLog.
  StepLog(const char* name, std::vector<std::string>& log) : name_(name), log_(log) {}
  void PhaseEnd(ChannelAssignment*, int, int step, int) override {
    log_.push_back(name_ + " end " + std::to_string(step));
  }
  void OnPhase(ChannelAssignment*, int, int step) override {
    log_.push_back(name_ + " change " + std::to_string(step));
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

TEST(PhaseObjects, PhasesReachTheTransmitterBeforeTheReceiver) {
  PhaseObjects holder;
  std::vector<std::string> log;
  StepLog transmitter("tx", log);
  StepLog receiver("rx", log);
  holder.Add(&transmitter, true);
  holder.Add(&receiver, false);
  for (int step = 0; step <= 3; ++step) {
    holder.PhaseChange(nullptr, kPhaseKindInit, step, 1);
  }
  // Steps 0, 2 and 3 reach both objects through OnPhase, the transmitter (added with true) first.
  // Step 1 reaches only the transmitter, through PhaseEnd.
  EXPECT_EQ((std::vector<std::string>{"tx change 0", "rx change 0", "tx end 1", "tx change 2",
                                      "rx change 2", "tx change 3", "rx change 3"}),
            log);
  uint8_t pattern[PhaseObjects::kOutputCount];
  holder.GetOutputPattern(pattern);
  EXPECT_EQ(1, pattern[4]);  // the holder's own Init handling ran as well
}

TEST(PhaseObjects, HeldObjectsAreDestroyedWithTheHolder) {
  std::vector<std::string> destroyed;
  // Each handle owns null with a deleter that records its name. The aliasing pointers below share
  // that control block, so the name is recorded once the holder lets go.
  auto tracked = [&](const char* name) {
    return std::shared_ptr<void>(nullptr, [&destroyed, name](void*) { destroyed.push_back(name); });
  };
  static char token;
  {
    PhaseObjects holder;
    holder.SetTransmitter(std::shared_ptr<S2Transmitter>(tracked("transmitter"),
                                                         reinterpret_cast<S2Transmitter*>(&token)),
                          nullptr);
    holder.SetReceiver(
        std::shared_ptr<S2Receiver>(tracked("receiver"), reinterpret_cast<S2Receiver*>(&token)));
    holder.SetSwitch(
        std::shared_ptr<S2Switch>(tracked("switch"), reinterpret_cast<S2Switch*>(&token)));
    holder.SetSspBus(std::shared_ptr<SspBus>(tracked("bus"), reinterpret_cast<SspBus*>(&token)));
  }
  // The objects are released in the reverse of the order they were set: bus, switch, receiver,
  // transmitter.
  EXPECT_EQ((std::vector<std::string>{"bus", "switch", "receiver", "transmitter"}), destroyed);
}

TEST(PhaseObjects, SingletonLivesFromCreateToDestroy) {
  EXPECT_EQ(nullptr, GetPhaseObjects());
  CreatePhaseObjects();
  ASSERT_NE(nullptr, GetPhaseObjects());
  // A freshly created singleton holds no switch, so the first readiness check already fails on it.
  EXPECT_EQ(kNoSwitch, GetPhaseObjects()->CheckReady(false));
  DestroyPhaseObjects();
  EXPECT_EQ(nullptr, GetPhaseObjects());
}

}  // namespace
