// Simulated converter. The output is raw = ideal x (1 + gain error) + offset error, corrected
// by the calibration registers: (raw - OFC) x FSC / 0x400000. Self-calibration (also at power
// on and after a reset) sets OFC and FSC so that the correction cancels the converter's own
// errors; anything written to them instead is used as written.
#include "sim/sim_ads1256.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

// Registers 5 to 7 hold OFC and 8 to 10 hold FSC, each least significant byte first; together with
// the five leading registers this fills all kRegisterCount entries.
enum Reg { kStatus = 0, kMux = 1, kAdcon = 2, kDrate = 3, kIo = 4, kOfc0 = 5, kFsc0 = 8 };

constexpr uint8_t kWreg = 0x50;
constexpr uint8_t kRreg = 0x10;
constexpr uint8_t kRdata = 0x01;
constexpr uint8_t kReset = 0xFE;
constexpr uint8_t kSelfCal = 0xF0;
constexpr uint8_t kFloating = 0xFF;
// Pause the converter needs between a read command and its first data bit.
constexpr double kReadPauseUs = 7;

constexpr uint8_t kStatusId = 0x30;
// Only these STATUS bits keep what is written; bit 0 is not stored but computed on each read from
// the busy time.
constexpr uint8_t kStatusWritable = 0x0E;
constexpr uint8_t kAdconWritable = 0x7F;
constexpr uint8_t kResetValues[5] = {kStatusId, 0x01, 0x20, 0xF0, 0xE0};

constexpr double kFullScaleV = 5.0;
constexpr double kCodesPerFullScale = 8388608.0;  // 2^23
constexpr double kUnityFsc = 0x400000;
constexpr double kBufferedLimit = 0.2;  // of full scale
constexpr int32_t kMaxCode = 8388607;
constexpr int32_t kMinCode = -8388608;

// Hidden converter errors: offset in codes and relative gain, uniform within these.
constexpr double kMaxOffsetErrorCodes = 300;
constexpr double kMaxGainError = 0.003;

struct Rate {
  uint8_t code;
  double samplesPerSecond;
  double selfCalMs;
};
// Each entry pairs a DRATE code with its conversion rate and its self-calibration time in
// milliseconds; FindRate and the self-calibration fallback to the last entry depend on this
// layout.
constexpr Rate kRates[] = {
    {0xF0, 30000, 0.387}, {0xE0, 15000, 0.453}, {0xD0, 7500, 0.587}, {0xC0, 3750, 0.853},
    {0xB0, 2000, 1.3},    {0xA1, 1000, 2.3},    {0x92, 500, 4.3},    {0x82, 100, 20.3},
    {0x72, 60, 33.7},     {0x63, 50, 40.3},     {0x53, 30, 67},      {0x43, 25, 80.3},
    {0x33, 15, 133.7},    {0x23, 10, 200.3},    {0x13, 5, 400.3},    {0x03, 2.5, 800.3}};
// At 60 Hz mains the converters' clock runs 6/5 faster.
constexpr double kMains60HzRateFactor = 6.0 / 5.0;

// Linear search; a code not in the table gives nullptr, which SamplesPerSecond turns into 0 and
// self-calibration into the last entry's time.
const Rate* FindRate(uint8_t code) {
  for (const Rate& rate : kRates) {
    if (rate.code == code) return &rate;
  }
  return nullptr;
}

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%02x", value);
  return text;
}

// duration_cast truncates toward zero, so a fraction of a clock tick is dropped.
SimAds1256::Clock::duration Micros(double us) {
  return std::chrono::duration_cast<SimAds1256::Clock::duration>(
      std::chrono::duration<double, std::micro>(us));
}

}  // namespace

// The generator is seeded only from seed, so the same seed always draws the same offset and gain
// errors.
SimAds1256::SimAds1256(int channel, uint32_t seed) : channel_(channel) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> offset(-kMaxOffsetErrorCodes, kMaxOffsetErrorCodes);
  std::uniform_real_distribution<double> gain(-kMaxGainError, kMaxGainError);
  offsetErrorCodes_ = offset(generator);
  gainError_ = gain(generator);
  // The board's fixed inputs; the measured inputs start at 0 V.
  if (channel == 12) {
    inputs_[2] = 4.096;
    inputs_[3] = 1.25;
  } else if (channel == 13) {
    inputs_[4] = 4.096;
    inputs_[5] = 1.025;
  } else {
    inputs_[8] = 2.5;
  }
  inputs_[6] = 5.0;
  ResetRegisters();
}

std::string SimAds1256::Name() const { return "adc" + std::to_string(channel_); }

// ResetRegisters also self-calibrates, so OFC and FSC cancel the hidden errors from the start;
// busyUntil_ begins at the settling end, and a later reset or calibration can extend it.
void SimAds1256::PowerOn(Clock::time_point since) {
  powered_ = true;
  settledAt_ = since + Micros(kSettlingUs);
  busyUntil_ = settledAt_;
  ResetRegisters();
}

// The registers keep their contents while off; the next PowerOn overwrites them with reset values.
void SimAds1256::PowerOff() { powered_ = false; }

// Answers and IsBusy use different limits: after a reset or calibration the converter answers
// while still reporting busy.
bool SimAds1256::Answers(Clock::time_point now) const {
  return present_ && powered_ && now >= settledAt_;
}

bool SimAds1256::IsBusy(Clock::time_point now) const {
  return present_ && powered_ && now < busyUntil_;
}

void SimAds1256::ResetRegisters() {
  regs_.fill(0);
  std::copy(std::begin(kResetValues), std::end(kResetValues), regs_.begin());
  SelfCalibrate();
}

// OFC takes the rounded offset error and FSC takes 0x400000 / (1 + gain error); for example, a
// gain error of 0.002 gives FSC 4185932, which scales 1.002 x ideal back to the ideal.
void SimAds1256::SelfCalibrate() {
  const auto ofc = static_cast<int32_t>(std::lround(offsetErrorCodes_));
  const auto fsc = static_cast<uint32_t>(std::lround(kUnityFsc / (1 + gainError_)));
  for (int i = 0; i < 3; ++i) {
    // A negative OFC is stored in 24-bit two's complement: -5 becomes 0xFFFFFFFB, whose low three
    // bytes FB FF FF Convert sign-extends back to -5.
    regs_[kOfc0 + i] = static_cast<uint8_t>((static_cast<uint32_t>(ofc) >> (8 * i)) & 0xFF);
    regs_[kFsc0 + i] = static_cast<uint8_t>((fsc >> (8 * i)) & 0xFF);
  }
}

// Only one stuck bit exists; each call replaces it, and a register or bit out of range clears it.
void SimAds1256::SetStuckBit(int reg, int bit, bool level) {
  stuckRegister_ = (bit >= 0 && bit < 8 && reg >= 0 && reg < kRegisterCount) ? reg : -1;
  stuckBit_ = stuckRegister_ >= 0 ? bit : -1;
  stuckLevel_ = level;
}

void SimAds1256::SetInputVoltage(int input, double volts) {
  if (input >= 0 && input < kInputCount) inputs_[input] = volts;
}

// reg must lie in 0 to kRegisterCount - 1; the caller bounds it.
uint8_t SimAds1256::ReadRegister(int reg, Clock::time_point now) const {
  uint8_t value = regs_[reg];
  if (reg == kStatus) {
    value = static_cast<uint8_t>(kStatusId | (regs_[kStatus] & kStatusWritable) |
                                 (IsBusy(now) ? 1 : 0));
  } else if (reg == kIo) {
    // Pins set as inputs float low; outputs read back what was written.
    const uint8_t dir = regs_[kIo] >> 4;
    // Example: written 0x35 gives dir 0x3, so low bits 0x5 & ~0x3 = 0x4 and the read is 0x34.
    value = static_cast<uint8_t>((regs_[kIo] & 0xF0) | (regs_[kIo] & 0x0F & ~dir));
  }
  // Applied last, so a stuck bit overrides even the computed busy bit of STATUS.
  if (reg == stuckRegister_) {
    const auto bit = static_cast<uint8_t>(1u << stuckBit_);
    value = stuckLevel_ ? (value | bit) : (value & static_cast<uint8_t>(~bit));
  }
  return value;
}

void SimAds1256::WriteRegister(int reg, uint8_t value, std::vector<std::string>& violations) {
  switch (reg) {
    case kStatus:
      regs_[kStatus] = static_cast<uint8_t>(kStatusId | (value & kStatusWritable));
      return;
    case kAdcon:
      regs_[kAdcon] = value & kAdconWritable;
      return;
    // An unknown code is reported but still stored; conversions then report 0 samples per second,
    // and self-calibration takes the slowest entry's time.
    case kDrate:
      if (FindRate(value) == nullptr) {
        violations.push_back(Name() + ": data rate code " + Hex(value) + " not in the table");
      }
      regs_[kDrate] = value;
      return;
    // The calibration registers land here; a value written to them is used by Convert as is, until
    // the next reset or self-calibration.
    default:
      regs_[reg] = value;
      return;
  }
}

std::vector<uint8_t> SimAds1256::OnCommand(const std::vector<uint8_t>& bytes,
                                           size_t firstSegmentBytes, double pauseAfterFirstUs,
                                           bool mains60Hz, Clock::time_point now,
                                           std::vector<std::string>& violations) {
  // Every answer byte starts as 0xFF, and only read positions are overwritten, so command bytes
  // and written data answer 0xFF.
  std::vector<uint8_t> rx(bytes.size(), kFloating);
  if (bytes.empty()) {
    violations.push_back(Name() + ": message without a command");
    return rx;
  }
  const uint8_t command = bytes[0];
  // A read needs its pause after the command header, before the data is clocked.
  auto checkReadPause = [&](size_t headerBytes, const char* what) {
    // A read whose data follows in the same segment, or after less than kReadPauseUs, is reported
    // but still answered; a read of only the header needs no pause.
    if (bytes.size() > headerBytes &&
        (firstSegmentBytes != headerBytes || pauseAfterFirstUs < kReadPauseUs)) {
      violations.push_back(Name() + ": " + what + " data clocked without the pause after the " +
                           "command");
    }
  };

  if ((command & 0xF0) == kWreg || (command & 0xF0) == kRreg) {
    const bool write = (command & 0xF0) == kWreg;
    const int first = command & 0x0F;
    if (bytes.size() < 2) {
      violations.push_back(Name() + ": register command " + Hex(command) + " without a count");
      return rx;
    }
    // The second byte is the count minus one: bytes 0x10, 0x03 read registers 0 to 3 and need six
    // bytes in total.
    const int count = bytes[1] + 1;
    if (first + count > kRegisterCount) {
      violations.push_back(Name() + ": registers " + std::to_string(first) + " to " +
                           std::to_string(first + count - 1) + " do not exist");
    }
    if (bytes.size() != static_cast<size_t>(2 + count)) {
      violations.push_back(Name() + ": register command " + Hex(command) + " for " +
                           std::to_string(count) + " registers with " +
                           std::to_string(bytes.size() - 2) + " data bytes");
    }
    if (!write) checkReadPause(2, "register read:");
    // On a length mismatch only the bytes present and within the count are handled, and registers
    // past the last one are skipped.
    for (size_t i = 2; i < bytes.size() && static_cast<int>(i - 2) < count; ++i) {
      const int reg = first + static_cast<int>(i - 2);
      if (reg >= kRegisterCount) break;
      if (write) {
        WriteRegister(reg, bytes[i], violations);
      } else {
        rx[i] = ReadRegister(reg, now);
      }
    }
    return rx;
  }

  switch (command) {
    case kReset:
      ResetRegisters();
      // max keeps a longer pending busy, such as the settling after power-on, from being
      // shortened.
      busyUntil_ = std::max(busyUntil_, now + Micros(kResetBusyUs));
      break;
    case kSelfCal: {
      const Rate* rate = FindRate(regs_[kDrate]);
      // The calibration registers change at once, yet the converter reports busy for this time; at
      // 60 Hz mains 0.387 ms becomes 0.3225 ms.
      double ms = rate ? rate->selfCalMs : kRates[15].selfCalMs;
      if (mains60Hz) ms = ms / kMains60HzRateFactor;
      SelfCalibrate();
      busyUntil_ = std::max(busyUntil_, now + Micros(ms * 1000));
      break;
    }
    case kRdata: {
      checkReadPause(1, "data read:");
      const int32_t code = Convert();
      // The code goes out most significant byte first in 24-bit two's complement (-1 gives FF FF
      // FF); a shorter read keeps only the leading bytes.
      for (size_t i = 1; i < bytes.size() && i <= 3; ++i) {
        rx[i] = static_cast<uint8_t>((static_cast<uint32_t>(code) >> (8 * (3 - i))) & 0xFF);
      }
      if (bytes.size() != 4) {
        violations.push_back(Name() + ": data read of " + std::to_string(bytes.size() - 1) +
                             " bytes");
      }
      return rx;
    }
    // Recognised but refused: no register or busy state changes.
    case 0x00:
    case 0xFF:
    case 0xFC:
    case 0xFD:
    case 0x03:
    case 0x0F:
    case 0xF1:
    case 0xF2:
    case 0xF3:
    case 0xF4:
      violations.push_back(Name() + ": command " + Hex(command) + " is not used by the receiver");
      return rx;
    default:
      violations.push_back(Name() + ": unknown command " + Hex(command));
      return rx;
  }
  // Reached only by reset and self-calibration, which have already taken effect; extra bytes are
  // reported and answer 0xFF.
  if (bytes.size() != 1) {
    violations.push_back(Name() + ": command " + Hex(command) + " followed by " +
                         std::to_string(bytes.size() - 1) + " bytes");
  }
  return rx;
}

// Example: code 0xF0 at 60 Hz mains gives 30000 x 1.2 = 36000.
double SimAds1256::SamplesPerSecond(bool mains60Hz) const {
  const Rate* rate = FindRate(regs_[kDrate]);
  if (rate == nullptr) return 0;
  return rate->samplesPerSecond * (mains60Hz ? kMains60HzRateFactor : 1.0);
}

// Each call converts the inputs as they stand; no conversion timing or noise is modelled, and
// input selectors past AINCOM read 0 V.
int32_t SimAds1256::Convert() const {
  const int psel = regs_[kMux] >> 4;
  const int nsel = regs_[kMux] & 0x0F;
  const double positive = psel < kInputCount ? inputs_[psel] : 0.0;
  const double negative = nsel < kInputCount ? inputs_[nsel] : 0.0;
  const int pga = regs_[kAdcon] & 7;
  // PGA code 7 gives the same gain as 6, that is 64.
  const double gain = pga <= 6 ? static_cast<double>(1 << pga) : 64.0;
  const bool buffered = (regs_[kStatus] & 0x02) != 0;
  const double ideal = (positive - negative) * gain / kFullScaleV * kCodesPerFullScale;
  // An input beyond the usable range saturates the modulator: the output sticks at its end.
  if (!buffered && ideal >= kCodesPerFullScale) return kMaxCode;
  if (!buffered && ideal < -kCodesPerFullScale) return kMinCode;
  const double bufferedLimit = kBufferedLimit * kCodesPerFullScale;
  // With the buffer on, the limit is 0.2 x 2^23 = 1677721.6 codes: 2 V at gain 1 (ideal 3355443.2)
  // returns 1677722, bypassing the errors and the calibration.
  if (buffered && std::abs(ideal) > bufferedLimit) {
    return static_cast<int32_t>(std::lround(ideal > 0 ? bufferedLimit : -bufferedLimit));
  }
  const double raw = ideal * (1 + gainError_) + offsetErrorCodes_;
  // Bytes are assembled least significant first, matching SelfCalibrate; FSC is unsigned, OFC is
  // sign-extended from bit 23.
  int32_t ofc = regs_[kOfc0] | (regs_[kOfc0 + 1] << 8) | (regs_[kOfc0 + 2] << 16);
  if (ofc & 0x800000) ofc -= 0x1000000;
  const int32_t fsc = regs_[kFsc0] | (regs_[kFsc0 + 1] << 8) | (regs_[kFsc0 + 2] << 16);
  // The result is rounded and then clamped to the 24-bit code range, so an FSC written too large
  // saturates rather than wraps.
  const double out = std::round((raw - ofc) * fsc / kUnityFsc);
  return static_cast<int32_t>(
      std::clamp(out, static_cast<double>(kMinCode), static_cast<double>(kMaxCode)));
}
