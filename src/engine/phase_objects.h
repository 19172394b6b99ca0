// The holder of the hardware objects (relay switch, receiver, transmitter, external-unit bus)
// and of the six-level output pattern of the FPGA's general outputs, which it writes to the
// FPGA at every phase step 1 and at step 0 of an Init. It is the phase manager every hardware
// object registers with, and it owns a GPIO handle on the FPGA configuration device; callers
// hold the PO lock for every use. The objects are owned from the moment they are handed over
// and destroyed with the holder, in the order bus, switch, receiver, transmitter.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/readiness.h"
#include "frontend/gpio.h"
#include "frontend/phase.h"

class S2Switch;
class S2Receiver;
class S2Transmitter;
class SspBus;

class PhaseObjects : public PhaseObjectManager {
 public:
  static constexpr int kOutputCount = 6;
  using OutputPattern = std::array<uint8_t, kOutputCount>;
  // Answers whether the transmitter's emergency-stop circuit is clear.
  using EmergencyStopTest = std::function<bool()>;

  // Opens the GPIO handle on the FPGA configuration device (its lines fall back to their
  // files when the device does not open).
  PhaseObjects();
  ~PhaseObjects() override;

  S2Switch* GetSwitch() const { return switch_.get(); }
  S2Receiver* GetReceiver() const { return receiver_.get(); }
  S2Transmitter* GetTransmitter() const { return transmitter_.get(); }
  SspBus* GetSspBus() const { return bus_.get(); }
  Gpio& GetGpio() { return gpio_; }

  // The holder owns what it is given (shared pointers carry the deleter of the complete type).
  void SetSwitch(std::shared_ptr<S2Switch> device) { switch_ = std::move(device); }
  void SetReceiver(std::shared_ptr<S2Receiver> device) { receiver_ = std::move(device); }
  // emergencyStopClear is the transmitter's emergency-stop test; without one the stop counts
  // as engaged, so no current is driven unchecked.
  void SetTransmitter(std::shared_ptr<S2Transmitter> device, EmergencyStopTest emergencyStopClear);
  void SetSspBus(std::shared_ptr<SspBus> bus) { bus_ = std::move(bus); }

  void GetOutputPattern(uint8_t out[kOutputCount]) const;
  void SetOutputPattern(const uint8_t pattern[kOutputCount]);

  // The first obstacle: kNoSwitch, kNoReceiver, kNoTransmitter, then (only when the
  // transmitter is needed) kEmergencyStopEngaged; else kHardwareReady.
  int CheckReady(bool transmitterNeeded) const;

  // Step 1 of every phase: the output pattern in force is saved; registers 10 and 11 carry
  // the IP flags (all on with value 255 in an IP phase, else cleared) and the pattern goes to
  // the FPGA outputs with the phase's mark id (the low byte of param).
  void PhaseEnd(ChannelAssignment* assignment, int kind, int step, int param) override;
  // Step 0 of an Init phase: the saved pattern, with output 4 on, becomes the pattern and is
  // written to the FPGA with register 8 and registers 10 and 11 cleared.
  void OnPhase(ChannelAssignment* assignment, int kind, int step) override;

 private:
  // Output 4 is switched on by every Init.
  static constexpr int kInitOutput = 4;

  // Writes the pattern to EXT_OUT bits 0-5 with the mark id in register 12.
  void WriteOutputPattern(int param);

  OutputPattern outputPattern_{};
  OutputPattern savedPattern_{};
  std::shared_ptr<SspBus> bus_;
  std::shared_ptr<S2Switch> switch_;
  std::shared_ptr<S2Receiver> receiver_;
  std::shared_ptr<S2Transmitter> transmitter_;
  EmergencyStopTest emergencyStopClear_;
  Gpio gpio_;
};

// The process-wide holder, created in start-up before the instrument and destroyed after it.
void CreatePhaseObjects();
PhaseObjects* GetPhaseObjects();
void DestroyPhaseObjects();
