// The hardware holder. Its objects unregister from the phase lists in their own destructors,
// so they are destroyed while the holder's lists still exist. Without an FPGA register object
// (not created yet, or gone) the register effects are left out.
#include "engine/phase_objects.h"

#include <algorithm>

#include "frontend/fpga_reg.h"
#include "platform/device_provider.h"

namespace {

PhaseObjects* phaseObjects = nullptr;

}  // namespace

namespace {

// Registers 10 and 11 during an IP phase: all six flags on, output value 255.
constexpr uint8_t kIpOutputValue = 255;
constexpr uint8_t kMarkIdMask = 0xFF;

}  // namespace

PhaseObjects::PhaseObjects() { gpio_.Open(kFpgaConfigDevicePath); }

PhaseObjects::~PhaseObjects() {
  bus_.reset();
  switch_.reset();
  receiver_.reset();
  transmitter_.reset();
  gpio_.Close();
}

void PhaseObjects::WriteOutputPattern(int param) {
  FPGAReg* fpga = GetFPGAReg();
  if (!fpga) return;
  const OutputPattern& p = outputPattern_;
  // The fifth argument drives bit 5 and the sixth bit 4, so byte i lands in bit i.
  fpga->SetExtOut(p[0], p[1], p[2], p[3], p[5], p[4], static_cast<uint8_t>(param & kMarkIdMask));
}

void PhaseObjects::SetTransmitter(std::shared_ptr<S2Transmitter> device,
                                  EmergencyStopTest emergencyStopClear) {
  transmitter_ = std::move(device);
  emergencyStopClear_ = std::move(emergencyStopClear);
}

void PhaseObjects::GetOutputPattern(uint8_t out[kOutputCount]) const {
  std::copy(outputPattern_.begin(), outputPattern_.end(), out);
}

void PhaseObjects::SetOutputPattern(const uint8_t pattern[kOutputCount]) {
  std::copy(pattern, pattern + kOutputCount, outputPattern_.begin());
}

int PhaseObjects::CheckReady(bool transmitterNeeded) const {
  if (!switch_) {
    return kNoSwitch;
  }
  if (!receiver_) {
    return kNoReceiver;
  }
  if (!transmitter_) {
    return kNoTransmitter;
  }
  if (transmitterNeeded && !(emergencyStopClear_ && emergencyStopClear_())) {
    return kEmergencyStopEngaged;
  }
  return kHardwareReady;
}

void PhaseObjects::PhaseEnd(ChannelAssignment*, int kind, int, int param) {
  savedPattern_ = outputPattern_;
  if (FPGAReg* fpga = GetFPGAReg()) {
    if (kind == kPhaseKindIP) {
      fpga->SetOutputs10And11(1, 1, 1, 1, 1, 1, kIpOutputValue);
    } else {
      fpga->SetOutputs10And11(0, 0, 0, 0, 0, 0, 0);
    }
  }
  WriteOutputPattern(param);
}

void PhaseObjects::OnPhase(ChannelAssignment*, int kind, int step) {
  if (kind != kPhaseKindInit || step != 0) {
    return;
  }
  savedPattern_[kInitOutput] = 1;
  outputPattern_ = savedPattern_;
  if (FPGAReg* fpga = GetFPGAReg()) {
    fpga->SetReg8(0);
    fpga->SetOutputs10And11(0, 0, 0, 0, 0, 0, 0);
  }
  WriteOutputPattern(GetParam());
}

void CreatePhaseObjects() {
  delete phaseObjects;
  phaseObjects = new PhaseObjects();
}

PhaseObjects* GetPhaseObjects() { return phaseObjects; }

void DestroyPhaseObjects() {
  delete phaseObjects;
  phaseObjects = nullptr;
}
