// The simulated controller of the 250 W transmitter behind "/dev/spidev0.1": the device side
// of the framed link. Each message shifts out the reply prepared for the previous request and
// takes the next request, which is parsed and checked byte by byte (length, checksum, fields,
// sequence); every breach is recorded in the violation list, which stays empty on a good path.
// It keeps its own state (mode, output, polarity, limits, faults, set-up progress), drives the
// ready line and breaks its replies on demand.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_spi_bus.h"

class SimDeviceRegistry;

constexpr const char* kSimTxDevicePath = "/dev/spidev0.1";

// What the output terminals are connected to: the load they see and the current they push
// through it. Called with the controller's lock held; must not call back into the controller.
class SimTxLoad {
 public:
  virtual ~SimTxLoad() = default;
  // Ω between the terminals; infinity when open.
  virtual double LoadOhm() = 0;
  // Amperes from terminal A to terminal B (signed by the polarity); 0 while the output is off.
  virtual void Drive(double amperes) = 0;
};

class SimTxController : public SimSpiDevice, public std::enable_shared_from_this<SimTxController> {
 public:
  using Clock = std::chrono::steady_clock;
  using Ms = std::chrono::milliseconds;
  // How long the controller takes, unless a test sets other times: finding its working point
  // after M_AUTO_SETUP, a change of mode (M_INIT, M_STANDBY) and the restart after M_RESET.
  static constexpr Ms kDefaultSetupTime{200};
  static constexpr Ms kDefaultModeChangeTime{20};
  static constexpr Ms kDefaultResetTime{5000};

  enum class Mode {
    kStandby = 0,
    kInitialised = 1,
    kSettingUp = 2,
    kWorkingPoint = 3,
    kTransmitting = 4,
    kBootLoader = 5
  };
  enum class ReplyFault { kChecksum, kType, kAck, kLength, kShort };
  enum class FaultWhen { kNow, kDuringOn, kAtNextSetup };
  enum class NoContactBehaviour { kOutOfRange, kNotRegulating };

  // One request as the controller decoded it.
  struct Request {
    int type = 0;
    int sequenceId = 0;
    int version = 0;
    int length = 0;
    int ack = 0;
    std::vector<uint8_t> payload;  // bytes 8 to length-1
    bool executed = false;
    Clock::time_point time;  // when the message carrying it began
  };
  struct Limit {
    float low = 0;
    float high = 0;
    bool set = false;  // written by M_SET_LIMIT since the last reset
  };

  SimTxController();

  void AttachTo(SimDeviceRegistry& registry);
  SimSpiBus& Bus() { return *bus_; }
  std::vector<uint8_t> OnSpiMessage(const SimSpiMessage& message) override;
  // The ready line: false while the controller works on a request.
  bool IsReady();

  // Configuration and faults on demand.
  void SetGeneration(int generation);  // 4 or 5, with the identity preset of that generation
  void SetSoftwareNumber(const std::string& text);
  void SetSoftwareVersion(const std::string& text);
  void SetEmergency(bool pressed);
  // Status bits as the selected generation numbers them. kNow: a persisting cause until
  // ClearInjectedFaults; kDuringOn: trips the output the next time it is switched on;
  // kAtNextSetup: the next set-up ends with them and without a working point.
  void InjectFault(uint32_t bits, FaultWhen when);
  void ClearInjectedFaults();
  // The next `times` set-ups on a load (negative: every one) find no stable working point:
  // each ends without one, with the load measured and the status bit of a current that does
  // not regulate. A set-up on an open circuit is not counted: it finds no contact.
  void FailSetups(int times);
  void SetSetupTime(Ms time);
  void SetModeChangeTime(Ms time);
  void SetResetTime(Ms time);
  void NeverReady(bool never = true);
  // Breaks count replies, starting after the next `after` exchanges.
  void CorruptNextReplies(int count, ReplyFault kind, int after = 0);
  // The next count messages never reach the controller: it sees nothing, answers zeros.
  void DropTransfers(int count);
  void SetNoContactBehaviour(NoContactBehaviour behaviour);
  // A fixed resistor of ohm (infinity: open circuit) on the terminals in place of any
  // installed load; the default is 1000 Ω.
  void SetLoadResistance(double ohm);
  // The terminals on a load (null: back to the fixed resistor); it is driven at once.
  void SetLoad(std::shared_ptr<SimTxLoad> load);
  void SetCommonBatteryVolts(double volts);
  void BootLoader();
  void PowerCycle();

  // Observation.
  std::vector<Request> Requests() const;
  void ClearRequests();
  std::vector<std::string> Violations() const;
  int AckMismatches() const;
  Limit GetLimit(int id) const;
  bool IsOn() const;
  int Polarity() const;
  Mode GetMode() const;
  int Seen(int type) const;  // requests of the type executed
  uint32_t StatusWord();
  std::array<uint8_t, 80> Identity() const;

 private:
  struct Bits;  // per-generation numbering of the status bits
  const Bits& GenBits() const;
  void Violation(const std::string& text);
  void Advance(Clock::time_point now);
  uint32_t StatusWordLocked(Clock::time_point now) const;
  bool ReadyValue(Clock::time_point now) const;
  bool IsReadyLocked(Clock::time_point now) const;
  void Restart();
  void CompleteSetup();
  std::vector<uint8_t> MakeReply(int type, int ack, const std::vector<uint8_t>& payload);
  std::vector<uint8_t> Execute(const Request& request, Clock::time_point now);
  // Records the violation, reports the unhandled command and answers an M_NULL (ack 0 for a
  // frame that did not arrive intact).
  std::vector<uint8_t> Refuse(const std::string& why, int ack = 0);
  void ApplyCorruption(std::vector<uint8_t>& miso, size_t replyLength);
  double LoadOhm() const;
  // The load follows the output's state.
  void DriveLoad();
  std::vector<uint8_t> Exchange(const SimSpiMessage& message);

  mutable std::mutex mutex_;
  std::shared_ptr<SimSpiBus> bus_;

  // Link.
  std::vector<uint8_t> pendingReply_;
  int lastRequestId_ = 0;
  bool gapAllowed_ = true;  // a dropped transfer or a restart may skip sequence ids
  int ownSequence_ = 0;
  int lastReplyId_ = 0;
  int ackMismatches_ = 0;
  int dropCount_ = 0;
  int corruptCount_ = 0;
  int corruptAfter_ = 0;
  ReplyFault corruptKind_ = ReplyFault::kChecksum;
  std::vector<Request> requests_;
  std::vector<std::string> violations_;
  std::map<int, int> seen_;

  // Controller.
  int generation_ = 5;
  std::array<uint8_t, 80> identity_{};
  Mode mode_ = Mode::kStandby;
  bool isOn_ = false;
  int polarity_ = 1;
  std::array<Limit, 7> limits_{};
  uint32_t latched_ = 0;
  uint32_t injected_ = 0;
  uint32_t injectOnNextOn_ = 0;
  uint32_t injectAtSetup_ = 0;
  int failSetups_ = 0;
  bool workingPoint_ = false;
  bool emergency_ = false;
  bool neverReady_ = false;
  bool bootLoader_ = false;
  double loadOhm_ = 1000.0;
  std::shared_ptr<SimTxLoad> load_;
  double drivenAmperes_ = 0;
  double batteryVolts_ = 12.6;
  NoContactBehaviour noContact_ = NoContactBehaviour::kOutOfRange;
  Ms setupTime_{kDefaultSetupTime};
  Ms modeChangeTime_{kDefaultModeChangeTime};
  Ms resetTime_{kDefaultResetTime};
  Clock::time_point busyUntil_{};
  Clock::time_point modeChangeUntil_{};
  Clock::time_point setupDoneAt_{};
  Clock::time_point resetUntil_{};
  bool setupRunning_ = false;
  // Measured output at the working point.
  float current_ = 0;
  float voltage_ = 0;
  float estimatedLoad_ = 0;
  int updateCount_ = 0;
};
