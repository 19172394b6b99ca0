// One simulated 24-bit A/D converter of the receiver: its 11 registers, the commands the
// driver sends (register write and read, reset, self-calibration, data read), its busy time and
// a conversion through hidden offset and gain errors that the calibration registers correct.
// Not locked: the A/D bus that owns it serialises every access. Violations go to the list the
// caller passes.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class SimAds1256 {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kRegisterCount = 11;
  static constexpr int kInputCount = 9;  // AIN0 to AIN7 and AINCOM
  static constexpr double kSettlingUs = 100000;
  static constexpr double kResetBusyUs = 600;

  // seed draws the converter's own offset and gain errors.
  SimAds1256(int channel, uint32_t seed);

  // Power on: registers to their reset values and calibrated; the converter answers nothing
  // until it has settled, kSettlingUs after since.
  void PowerOn(Clock::time_point since);
  void PowerOff();
  bool IsPowered() const { return powered_; }
  void SetPresent(bool present) { present_ = present; }
  bool IsPresent() const { return present_; }
  // Present, powered and settled: it drives its data line.
  bool Answers(Clock::time_point now) const;
  // Present and powered, and settling, resetting or calibrating.
  bool IsBusy(Clock::time_point now) const;

  // The bytes after the select word; answers one byte for each. The segment layout gives the
  // pause between the command and its data.
  std::vector<uint8_t> OnCommand(const std::vector<uint8_t>& bytes, size_t firstSegmentBytes,
                                 double pauseAfterFirstUs, bool mains60Hz, Clock::time_point now,
                                 std::vector<std::string>& violations);

  // Register contents as the converter would answer them.
  uint8_t ReadRegister(int reg, Clock::time_point now) const;
  // A register bit that reads at a fixed level whatever is written (bit -1: none).
  void SetStuckBit(int reg, int bit, bool level);

  // Inputs: the voltage of each input pin (AIN0 to AINCOM) against ground.
  void SetInputVoltage(int input, double volts);
  double InputVoltage(int input) const { return inputs_[input]; }
  // The conversion result for the present inputs and registers.
  int32_t Convert() const;
  double OffsetError() const { return offsetErrorCodes_; }
  double GainError() const { return gainError_; }
  int DataRateCode() const { return regs_[3]; }
  // Conversions per second at the data rate (6/5 of the table's at 60 Hz mains); 0 for a
  // code not in the table.
  double SamplesPerSecond(bool mains60Hz) const;

 private:
  void WriteRegister(int reg, uint8_t value, std::vector<std::string>& violations);
  void ResetRegisters();
  void SelfCalibrate();
  std::string Name() const;

  int channel_;
  bool present_ = true;
  bool powered_ = false;
  Clock::time_point settledAt_{};
  Clock::time_point busyUntil_{};
  std::array<uint8_t, kRegisterCount> regs_{};
  std::array<double, kInputCount> inputs_{};
  double offsetErrorCodes_ = 0;
  double gainError_ = 0;
  int stuckRegister_ = -1;
  int stuckBit_ = -1;
  bool stuckLevel_ = false;
};
