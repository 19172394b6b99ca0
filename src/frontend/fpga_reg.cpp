// The FPGA register file over SPI (mode 1, 800 kHz): a write is {0x80 + reg, value}, a read
// {0x40 + reg, 0} answering the value in the second byte, both as one message with chip
// select held.
#include "frontend/fpga_reg.h"

#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

#include "frontend/fpga_config.h"
#include "platform/device_provider.h"

namespace {

// Set by the constructor before the SPI port is opened, so GetFPGAReg answers the object even when
// its port failed; cleared only by that same object's destructor.
FPGAReg* instance = nullptr;

// The command byte is the base plus the register number: writing register 13 sends 0x8D, reading
// it sends 0x4D.
constexpr uint8_t kWriteCommand = 0x80;
constexpr uint8_t kReadCommand = 0x40;
constexpr uint8_t kSpiMode = 1;
constexpr uint32_t kSpiSpeedHz = 800000;
// Both self-test passes run 256 times, so SelfTest answers between 0 and 512.
constexpr int kSelfTestValues = 256;
// Keypad input with all five column bits high means no key; ReadKeys treats a column bit at 0 as
// active.
constexpr uint8_t kNoColumn = 0x1F;
constexpr int kKeypadRows = 3;
constexpr uint8_t kAllRowsMask = 0x07;

// Bits of FPGA_CTRL: bits 0 and 2 are set exclusively by SetSampling, bits 3-5 hold SetCtrlField's
// value and bit 6 its flag, and bit 7 is pulsed. kClkDiv60Hz is bit 4 of CLK_DIV instead.
enum : uint8_t {
  kCtrlSamplingOff = 0x01,
  kCtrlMaskValid = 0x02,
  kCtrlSamplingOn = 0x04,
  kCtrlField = 0x38,
  kCtrlFlag = 0x40,
  kCtrlStrobe = 0x80,
  kClkDiv60Hz = 0x10,
};

constexpr int kReg8 = 8;
constexpr int kReg10 = 10;
constexpr int kReg11 = 11;
constexpr int kReg12 = 12;
constexpr int kReg28 = 28;

}  // namespace

FPGAReg* GetFPGAReg() { return instance; }

// The load's result is only printed by Configure; the afterLoad wait and the port opening follow
// in any case.
FPGAReg::FPGAReg(const char* spiDevicePath, const FPGARegTiming& timing)
    : path_(spiDevicePath), timing_(timing) {
  std::fprintf(stderr, "Initialize FPGA\n");
  if (timing_.loadFpga) {
    FPGA fpga;
    fpga.Configure(kFpgaConfigDevicePath, nullptr);
  }
  std::this_thread::sleep_for(timing_.afterLoad);
  instance = this;

  DeviceError error;
  if (HasDeviceProvider()) {
    port_ = GetDeviceProvider().OpenSpiPort(path_, &error);
  } else {
    error.errorNumber = ENODEV;
  }
  if (!port_) {
    std::printf("fpga_reg:*** Error: Can not open device %s ErrNo=%d\n", path_.c_str(),
                error.errorNumber);
    std::fflush(stdout);
    return;
  }
  // The mode is set unconditionally; the 800 kHz limit is applied only when the mode and bit-order
  // queries both succeed.
  port_->SetMode(kSpiMode);
  uint8_t mode = 0;
  bool lsbFirst = false;
  if (port_->GetMode(&mode) >= 0 && port_->GetLsbFirst(&lsbFirst) >= 0) {
    uint32_t speed = kSpiSpeedHz;
    port_->SetMaxSpeedHz(speed);
    port_->GetMaxSpeedHz(&speed);
  }
}

FPGAReg::~FPGAReg() {
  port_.reset();
  // Clears the global only if it still points at this object, so a newer instance stays reachable.
  if (instance == this) instance = nullptr;
}

// Both bytes travel in one message of two one-byte segments, and the register value comes back in
// the byte clocked during the second. Without a port nothing is sent, received is left untouched
// and the last result is repeated; every real result is stored in lastResult_.
int FPGAReg::Transfer(uint8_t command, uint8_t value, uint8_t* received) {
  if (!port_) return lastResult_;
  uint8_t rx[2] = {0, 0};
  std::vector<SpiSegment> segments(2);
  segments[0].tx = &command;
  segments[0].rx = &rx[0];
  segments[0].length = 1;
  segments[1].tx = &value;
  segments[1].rx = &rx[1];
  segments[1].length = 1;
  const int result = port_->Transfer(segments);
  lastResult_ = result;
  if (result >= 0 && received != nullptr) *received = rx[1];
  return result;
}

int FPGAReg::WriteReg(int reg, uint8_t value) {
  const int result = Transfer(static_cast<uint8_t>(kWriteCommand + reg), value, nullptr);
  if (port_ && result < 0) {
    std::fprintf(stderr, "Exception: fpga_reg:%d FPGAReg::WriteReg failed\n", __LINE__);
  }
  return result;
}

int FPGAReg::ReadReg(int reg, uint8_t* out) {
  const int result = Transfer(static_cast<uint8_t>(kReadCommand + reg), 0, out);
  if (port_ && result < 0) {
    std::fprintf(stderr, "Exception: fpga_reg:%d FPGAReg::ReadReg failed\n", __LINE__);
  }
  return result;
}

// Stops at the first failing register: shadows below it hold fresh values, the rest keep their old
// ones.
int FPGAReg::ReadAllRegs() {
  int result = lastResult_;
  for (int reg = 0; reg < kRegisterCount; ++reg) {
    result = ReadReg(reg, &shadow_[reg]);
    if (result < 0) {
      std::fprintf(stderr, "Exception: fpga_reg:%d FPGAReg::ReadAllRegs() Failed!\n", __LINE__);
      break;
    }
  }
  return result;
}

// Sends the shadows in register order 0 to 31 and likewise stops at the first failure.
int FPGAReg::WriteAllRegs() {
  int result = lastResult_;
  for (int reg = 0; reg < kRegisterCount; ++reg) {
    result = WriteReg(reg, shadow_[reg]);
    if (result < 0) {
      std::fprintf(stderr, "Exception: fpga_reg:%d FPGAReg::WriteAllRegs() Failed!\n", __LINE__);
      break;
    }
  }
  return result;
}

void FPGAReg::Init(bool switchOffDcdc) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool found = false;
    // Polls the test register until it reads kFpgaTestPattern, pausing between tries but not
    // before the first; with the defaults that is 10 reads over about 900 ms. Without a port the
    // value stays 0, so every try fails.
    for (int attempt = 0; attempt < timing_.initReads; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(timing_.initPause);
      uint8_t value = 0;
      ReadReg(FPGA_REG_TEST_RD, &value);
      if (value == kFpgaTestPattern) {
        found = true;
        break;
      }
    }
    if (!found) std::fprintf(stderr, "FPGAReg::Init timeout\n");
    // The shadow is loaded whether or not the pattern appeared, so the version printed below is
    // whatever register 29 held then.
    ReadAllRegs();
  }
  std::fprintf(stderr, "FPGA firmware version: %d\n", GetFirmwareVersion());
  // Runs after the lock is released because SetDcdcCtrl takes the same mutex; it clears the low
  // four DCDC bits and keeps the high ones.
  if (switchOffDcdc) SetDcdcCtrl(0, false, false, false);
}

bool FPGAReg::WaitReady(uint8_t mask, int count) {
  // Without the device nothing can be ready; a status that was never read is no answer.
  if (!port_) return false;
  uint8_t status = 0;
  // Takes no lock and does not pause between reads, so count bounds the number of transfers rather
  // than a time.
  for (int i = 0; i < count; ++i) {
    // A failed read tells nothing about the converters.
    if (ReadReg(FPGA_REG_FPGA_STATUS, &status) >= 0 && (status & mask) == 0) return true;
  }
  std::fprintf(stderr, "*** FPGAReg::WaitReady TIMEOUT 0x%02x 0x%02x\n", mask, status);
  return false;
}

bool FPGAReg::IsReady() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!port_) return false;
  uint8_t status = 0;
  if (ReadReg(FPGA_REG_FPGA_STATUS, &status) < 0) return false;
  // A failed read counts as not ready, like a missing port.
  return (status & kFpgaStatusAdcBusy) == 0;
}

int FPGAReg::GetFirmwareVersion() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Answers from the shadow, not the device: the value is whatever the last ReadAllRegs brought
  // in.
  return shadow_[FPGA_REG_FPGA_VER];
}

int FPGAReg::SelfTest() {
  std::lock_guard<std::mutex> lock(mutex_);
  int errors = 0;
  for (int i = 0; i < kSelfTestValues; ++i) {
    uint8_t value = 0;
    ReadReg(FPGA_REG_TEST_RD, &value);
    if (value != kFpgaTestPattern) ++errors;
  }
  for (int i = 0; i < kSelfTestValues; ++i) {
    // Starting from ~i makes a read that leaves the byte untouched count as a mismatch; for i = 5
    // the start value is 0xFA.
    uint8_t value = static_cast<uint8_t>(~i);
    WriteReg(FPGA_REG_TEST_WR, static_cast<uint8_t>(i));
    ReadReg(FPGA_REG_TEST_WR, &value);
    if (value != i) ++errors;
  }
  return errors;
}

void FPGAReg::DumpRegs() {
  struct Line {
    const char* format;
    int reg;
  };
  static const Line lines[] = {
      {"FPGA_REG_FPGA_CTRL   = %02x\n", FPGA_REG_FPGA_CTRL},
      {"FPGA_REG_FPGA_STATUS = %02x\n", FPGA_REG_FPGA_STATUS},
      {"FPGA_REG_INT_MASK    = %02x\n", FPGA_REG_INT_MASK},
      {"FPGA_REG_INT_SRC     = %02x\n", FPGA_REG_INT_SRC},
      {"FPGA_REG_DCDC_CTRL   = %02x\n", FPGA_REG_DCDC_CTRL},
      {"FPGA_REG_CLK_DIV     = %02x\n", FPGA_REG_CLK_DIV},
      {"FPGA_REG_ADC_CTRL    = %02x\n", FPGA_REG_ADC_CTRL},
      {"FPGA_REG_ADC_ENL     = %02x\n", FPGA_REG_ADC_ENL},
      {"FPGA_REG_ADC_ENH     = %02x\n", FPGA_REG_ADC_ENH},
      {"FPGA_REG_EXT_IN      = %02x\n", FPGA_REG_EXT_IN},
      {"FPGA_REG_EXT_OUT     = %02x\n", FPGA_REG_EXT_OUT},
      {"FPGA_REG_KEYB_IN     = %02x\n", FPGA_REG_KEYB_IN},
      {"FPGA_REG_KEYB_OUT    = %02x\n", FPGA_REG_KEYB_OUT},
      {"FPGA_REG_FPGA_VER    = %02x\n", FPGA_REG_FPGA_VER},
      {"FPGA_REG_TEST_RD     = %02x\n", FPGA_REG_TEST_RD},
      {"FPGA_REG_TEST_WR     = %02x\n", FPGA_REG_TEST_WR},
  };
  // Prints the shadow without locking or reading the device.
  for (const Line& line : lines) std::fprintf(stderr, line.format, shadow_[line.reg]);
}

void FPGAReg::ReadKeys(uint8_t* columns, uint8_t* rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint8_t reading = kNoColumn;
  // Without the device the unchanged shadow would scan as keys: nothing is pressed.
  if (port_) ReadKeybIn(&reading);
  // A first read with all columns high ends the scan without driving the rows.
  if (reading == kNoColumn) {
    *columns = 0;
    *rows = 0;
    return;
  }
  uint8_t activeColumns = kNoColumn;
  uint8_t activeRows = kAllRowsMask;
  // Each pass drives one row low and the others high: 0x06, 0x05, 0x03. If only the second pass
  // reads 0x1D, activeColumns ends as 0x1D and activeRows as 0x05, giving columns 0x02 and rows
  // 0x02.
  for (int row = 0; row < kKeypadRows; ++row) {
    WriteKeybOut(static_cast<uint8_t>(~(1u << row) & kAllRowsMask));
    reading = kNoColumn;
    ReadKeybIn(&reading);
    activeColumns &= reading;
    if (reading != kNoColumn) activeRows &= static_cast<uint8_t>(~(1u << row));
  }
  *columns = static_cast<uint8_t>(~activeColumns & kNoColumn);
  *rows = static_cast<uint8_t>(~activeRows & kAllRowsMask);
  // Leaves KEYB_OUT at 0 whatever the scan found.
  WriteKeybOut(0);
}

int FPGAReg::WriteShadow(int reg) { return WriteReg(reg, shadow_[reg]); }

int FPGAReg::SetBit(int reg, uint8_t bit, bool on) {
  // The shadow changes before the write, so after a failed write it holds the requested value, not
  // the device's.
  shadow_[reg] = on ? (shadow_[reg] | bit) : (shadow_[reg] & static_cast<uint8_t>(~bit));
  return WriteShadow(reg);
}

int FPGAReg::SetSampling(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint8_t& ctrl = shadow_[FPGA_REG_FPGA_CTRL];
  // Bits 0 and 2 are cleared together and exactly one is set again: on gives 0x04, off 0x01, with
  // the other CTRL bits unchanged.
  ctrl = static_cast<uint8_t>(ctrl & ~(kCtrlSamplingOn | kCtrlSamplingOff));
  ctrl |= on ? kCtrlSamplingOn : kCtrlSamplingOff;
  return WriteShadow(FPGA_REG_FPGA_CTRL);
}

int FPGAReg::SetCtrlBit1(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  return SetBit(FPGA_REG_FPGA_CTRL, kCtrlMaskValid, on);
}

int FPGAReg::SetCtrlField(bool flag, unsigned value) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint8_t& ctrl = shadow_[FPGA_REG_FPGA_CTRL];
  // The value is cut to three bits and moved to bits 3-5: value 5 with the flag gives 0x28 | 0x40
  // = 0x68 over the kept bits 0-2 and 7.
  ctrl = static_cast<uint8_t>((ctrl & ~(kCtrlField | kCtrlFlag)) | ((value & 7u) << 3) |
                              (flag ? kCtrlFlag : 0));
  return WriteShadow(FPGA_REG_FPGA_CTRL);
}

int FPGAReg::PulseCtrlBit7() {
  std::lock_guard<std::mutex> lock(mutex_);
  uint8_t& ctrl = shadow_[FPGA_REG_FPGA_CTRL];
  ctrl |= kCtrlStrobe;
  const int result = WriteShadow(FPGA_REG_FPGA_CTRL);
  // A strobe: the next write of the register has the bit clear.
  ctrl &= static_cast<uint8_t>(~kCtrlStrobe);
  return result;
}

int FPGAReg::SetReg8(int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Non-zero values get bit 7 set and are then lowered by one, truncated to a byte: 5 gives 0x85 -
  // 1 = 0x84, 1 gives 0x80, 0x80 gives 0x7F; 0 is written as 0.
  shadow_[kReg8] = value == 0 ? 0 : static_cast<uint8_t>((value | 0x80) - 1);
  return WriteShadow(kReg8);
}

int FPGAReg::SetOutputs10And11(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b5,
                               uint8_t b4, uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // b0 is ORed in as given, while b1 to b5 count as flags, and the parameter order puts b5 before
  // b4. If register 10's write fails, register 11 is not sent, but its shadow has already changed.
  shadow_[kReg10] = value;
  shadow_[kReg11] =
      static_cast<uint8_t>(b0 | (b1 ? 0x02 : 0) | (b2 ? 0x04 : 0) | (b3 ? 0x08 : 0) |
                           (b4 ? 0x10 : 0) | (b5 ? 0x20 : 0) | (shadow_[FPGA_REG_EXT_OUT] & 0xC0));
  const int result = WriteShadow(kReg10);
  if (result < 0) return result;
  return WriteShadow(kReg11);
}

int FPGAReg::SetExtOut(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b5, uint8_t b4,
                       uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint8_t pattern = static_cast<uint8_t>((b0 | (b1 ? 0x02 : 0) | (b2 ? 0x04 : 0) | (b3 ? 0x08 : 0) |
                                          (b4 ? 0x10 : 0) | (b5 ? 0x20 : 0)) &
                                         0x3F);
  // Once SetExtOutOverride has run, bits 0-3 come from its nibble and only bits 4-5 from the
  // arguments: pattern 0x3F with nibble 0x5 becomes 0x35. Bits 6-7 of EXT_OUT are kept for
  // SetExtOutBit6 and SetExtOutBit7.
  if (extOutOverride_) pattern = static_cast<uint8_t>((pattern & 0x30) | (extOutNibble_ & 0x0F));
  shadow_[kReg12] = value;
  shadow_[FPGA_REG_EXT_OUT] = static_cast<uint8_t>((shadow_[FPGA_REG_EXT_OUT] & 0xC0) | pattern);
  const int result = WriteShadow(kReg12);
  if (result < 0) return result;
  return WriteShadow(FPGA_REG_EXT_OUT);
}

int FPGAReg::SetExtOutOverride(int nibble) {
  std::lock_guard<std::mutex> lock(mutex_);
  extOutNibble_ = nibble;
  extOutOverride_ = true;
  // The override stays on for every later SetExtOut call; only the low nibble of EXT_OUT is
  // replaced here.
  shadow_[FPGA_REG_EXT_OUT] =
      static_cast<uint8_t>((shadow_[FPGA_REG_EXT_OUT] & 0xF0) | (nibble & 0x0F));
  return WriteShadow(FPGA_REG_EXT_OUT);
}

int FPGAReg::SetExtOutBit6(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  return SetBit(FPGA_REG_EXT_OUT, 0x40, on);
}

int FPGAReg::SetExtOutBit7(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  return SetBit(FPGA_REG_EXT_OUT, 0x80, on);
}

int FPGAReg::SetDcdcCtrl(unsigned value, bool b1, bool b2, bool b3) {
  std::lock_guard<std::mutex> lock(mutex_);
  // value is ORed before the 0x0F cut, so value 3 with b2 gives 0x07; the high nibble of DCDC_CTRL
  // is kept.
  const unsigned bits = (value | (b1 ? 2u : 0u) | (b2 ? 4u : 0u) | (b3 ? 8u : 0u)) & 0x0Fu;
  shadow_[FPGA_REG_DCDC_CTRL] = static_cast<uint8_t>((shadow_[FPGA_REG_DCDC_CTRL] & 0xF0) | bits);
  return WriteShadow(FPGA_REG_DCDC_CTRL);
}

int FPGAReg::SetMains60Hz() {
  std::lock_guard<std::mutex> lock(mutex_);
  // mains60Hz_ mirrors bit 4 of CLK_DIV and changes even when the write fails.
  mains60Hz_ = 1;
  return SetBit(FPGA_REG_CLK_DIV, kClkDiv60Hz, true);
}

int FPGAReg::SetMains50Hz() {
  std::lock_guard<std::mutex> lock(mutex_);
  mains60Hz_ = 0;
  return SetBit(FPGA_REG_CLK_DIV, kClkDiv60Hz, false);
}

int FPGAReg::SetAdcCtrlHigh(bool g0, bool g1, bool g2, bool g3) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The high nibble enables a group with 0.
  const unsigned off =
      (g0 ? 0u : 0x10u) | (g1 ? 0u : 0x20u) | (g2 ? 0u : 0x40u) | (g3 ? 0u : 0x80u);
  // With only g0 enabled, off is 0xE0, placed over the kept low nibble.
  shadow_[FPGA_REG_ADC_CTRL] = static_cast<uint8_t>((shadow_[FPGA_REG_ADC_CTRL] & 0x0F) | off);
  return WriteShadow(FPGA_REG_ADC_CTRL);
}

int FPGAReg::SetAdcCtrlLow(unsigned value, bool g1, bool g2, bool g3) {
  std::lock_guard<std::mutex> lock(mutex_);
  const unsigned on = (value | (g1 ? 2u : 0u) | (g2 ? 4u : 0u) | (g3 ? 8u : 0u)) & 0x0Fu;
  // The high nibble is kept, so this and SetAdcCtrlHigh can be set independently.
  shadow_[FPGA_REG_ADC_CTRL] = static_cast<uint8_t>((shadow_[FPGA_REG_ADC_CTRL] & 0xF0) | on);
  return WriteShadow(FPGA_REG_ADC_CTRL);
}

int FPGAReg::SetAdcEnable(uint16_t mask) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Both shadows change before either write; the low byte goes first, and if it fails the high
  // byte is not sent. Mask 0x0305 writes 0x05, then 0x03.
  shadow_[FPGA_REG_ADC_ENL] = static_cast<uint8_t>(mask & 0xFF);
  shadow_[FPGA_REG_ADC_ENH] = static_cast<uint8_t>(mask >> 8);
  const int result = WriteShadow(FPGA_REG_ADC_ENL);
  if (result < 0) return result;
  return WriteShadow(FPGA_REG_ADC_ENH);
}

int FPGAReg::SetReg28Bit0(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  return SetBit(kReg28, 0x01, on);
}

int FPGAReg::SetReg28Bit1(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  return SetBit(kReg28, 0x02, on);
}

int FPGAReg::SetReg28Bit2(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  return SetBit(kReg28, 0x04, on);
}

int FPGAReg::ReadExtIn(bool* in0, bool* in1, bool* in2, bool* in3) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int result = ReadReg(FPGA_REG_EXT_IN, &shadow_[FPGA_REG_EXT_IN]);
  // The booleans are decoded from the shadow even when the read failed, in which case they reflect
  // the previous EXT_IN value.
  const uint8_t bits = shadow_[FPGA_REG_EXT_IN];
  *in0 = (bits & 0x01) != 0;
  *in1 = (bits & 0x02) != 0;
  *in2 = (bits & 0x04) != 0;
  *in3 = (bits & 0x08) != 0;
  return result;
}

int FPGAReg::ReadKeybIn(uint8_t* value) {
  // No lock of its own: ReadKeys calls this and WriteKeybOut with the mutex already held.
  const int result = ReadReg(FPGA_REG_KEYB_IN, &shadow_[FPGA_REG_KEYB_IN]);
  *value = shadow_[FPGA_REG_KEYB_IN];
  return result;
}

int FPGAReg::WriteKeybOut(uint8_t value) {
  shadow_[FPGA_REG_KEYB_OUT] = value;
  return WriteShadow(FPGA_REG_KEYB_OUT);
}
