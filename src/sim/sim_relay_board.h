// The device side of one simulated relay-matrix board: the logic device's register file over
// SPI, 175 latching relays whose contacts move only when a coil is energised long enough in
// one direction, the coil-current and column-voltage sense, the two-pass contact read-back and
// the identity flash. Strict: malformed commands, too many coils at once, too short pulses and
// a hurried driver release are recorded as violations. Faults are injected per relay or per
// board. Thread-safe; a listener hears every change of a contact (outside the board's lock).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_spi_bus.h"

struct SimRelayBoardOptions {
  // A coil must stay energised this long for its contact to move; the driver holds 12 ms.
  int minPulseUs = 10000;
  // The drivers may be released only this long after the pulse ended.
  int minDriverReleaseUs = 1500;
  // Identity flash.
  uint8_t kind = 2;
  uint8_t revision = 3;
  uint16_t serial = 1000;
};

class SimRelayBoard : public SimSpiDevice {
 public:
  static constexpr int kPositions = 175;
  // Version register: hardware version 1, logic version 5.
  static constexpr uint8_t kVersion = 0x45;

  enum class Stuck { kNone, kOn, kOff };
  using ContactListener = std::function<void()>;

  explicit SimRelayBoard(const SimRelayBoardOptions& options = SimRelayBoardOptions());

  std::vector<uint8_t> OnSpiMessage(const SimSpiMessage& message) override;
  void SetContactListener(ContactListener listener);

  // Faults.
  // MISO reads 0x00: the board does not answer.
  void SetSilent(bool silent);
  // The scratch register reads one wrong byte back after pattern j XOR 0xAD.
  void FailScratch(int j);
  // No coil: no coil current, never latches, reads OFF.
  void SetUnmounted(int position);
  void SetStuck(int position, Stuck stuck);
  // The read-back never shows a valid pattern.
  void SetUnknownReadback(int position);
  // The first k reads after the relay is selected show the opposite pattern.
  void SetSlowReadback(int position, int reads);
  void SetColumnDriverLow(bool on);
  void SetColumnOvervoltage(bool on);
  void SetFlashBusy(bool on);
  void SetFlashNeverValid(bool on);
  // Register 0 reads back something other than what was written.
  void SetReg0Mismatch(bool on);
  // Sets a contact directly, as a relay found in that state at power-up.
  void SetContact(int position, bool on);

  // Observation.
  bool Contact(int position) const;
  std::vector<int> ClosedPositions() const;
  // Energise events (one per pulse of up to four coils).
  int Pulses() const;
  int MaxCoilsAtOnce() const;
  std::vector<std::string> Violations() const;
  void ClearObservations();

 private:
  using Clock = std::chrono::steady_clock;
  struct Relay {
    bool contact = false;
    bool mounted = true;
    Stuck stuck = Stuck::kNone;
    bool unknownReadback = false;
    int slowReads = 0;
  };

  // Each with mutex_ held; true when a contact changed.
  bool Write(uint8_t reg, const uint8_t* data, size_t length);
  void Read(uint8_t reg, uint8_t* out, size_t length);
  bool UpdateEnergising(Clock::time_point now);
  bool Energising() const;
  std::vector<int> SelectedIndexes() const;
  uint8_t SenseByte();
  void Violation(const std::string& text);

  SimRelayBoardOptions options_;
  mutable std::mutex mutex_;
  ContactListener listener_;
  std::array<Relay, kPositions> relays_{};
  std::array<uint8_t, 8> flash_{};

  uint8_t reg0_ = 0;
  uint8_t row_ = 0;
  uint32_t columns_ = 0;
  uint8_t scratch_ = 0;
  uint32_t timing_ = 0;
  uint8_t flashControl_ = 0;
  uint8_t flashData_ = 0;
  int flashBusyReads_ = 0;
  int readsSinceSelect_ = 0;

  bool energised_ = false;
  bool energisedTowardsOn_ = false;
  std::vector<int> energisedIndexes_;
  Clock::time_point energisedSince_{};
  bool pulseEnded_ = false;
  Clock::time_point pulseEndedAt_{};

  bool silent_ = false;
  int failScratch_ = -1;
  bool columnDriverLow_ = false;
  bool columnOvervoltage_ = false;
  bool flashBusy_ = false;
  bool flashNeverValid_ = false;
  bool reg0Mismatch_ = false;

  int pulses_ = 0;
  int maxCoils_ = 0;
  std::vector<std::string> violations_;
};
