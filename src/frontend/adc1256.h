// A receiver channel's 24-bit A/D converter on the shared A/D bus ("/dev/spidev0.3"), and its
// ranges. Every message on the bus starts with a two-byte select word naming the converter or
// the board EEPROM it is for. The driver keeps a shadow of the converter's 11 registers,
// derives them from the channel's range, writes and verifies them, resets, self-calibrates and
// tests the converter. Transfer results are kept, never thrown; the EEPROM operations
// (m95040.cpp) print theirs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "frontend/channel.h"
#include "frontend/range.h"

// The switches, gain, buffer and multiplexer of one A/D range, from which its flag word is made.
struct Adc1256RangeDescriptor {
  bool s1 = false;
  bool s2 = false;
  bool s3 = false;
  bool s4 = false;
  int pgaCode = 0;
  bool buffer = false;
  bool ownMux = false;
  int psel = 0;
  int nsel = 0;
};

// Flag-word bits of an A/D range (its range id).
enum Adc1256RangeBits : uint32_t {
  ADC_RANGE_BUFFER = 0x1,
  ADC_RANGE_PGA_SHIFT = 4,
  ADC_RANGE_PGA_MASK = 0x70,
  ADC_RANGE_S1 = 0x100,
  ADC_RANGE_S2 = 0x200,
  ADC_RANGE_S3 = 0x400,
  ADC_RANGE_S4 = 0x800,
  ADC_RANGE_SWITCH_SHIFT = 8,
  ADC_RANGE_NSEL_SHIFT = 12,
  ADC_RANGE_PSEL_SHIFT = 15,
  ADC_RANGE_OWN_MUX = 0x40000,
};

struct PhaseRange;

class Adc1256Range : public Range {
 public:
  // The flag word with the given conversion replacing the derived one; the margins are the
  // flag word's unless it is all ones.
  Adc1256Range(int channel, uint32_t flagWord, const ScaleOffset& conversion);
  // The flag word's margins and conversion, then the stored calibration.
  Adc1256Range(int channel, const Adc1256RangeDescriptor& descriptor);
  Adc1256Range(int channel, uint32_t flagWord);

  static uint32_t FlagWord(const Adc1256RangeDescriptor& descriptor);
  // A copy of the channel's current range (selected id, current conversion) with the data
  // point of its connected pair.
  static PhaseRange FromChannel(const Channel& channel);

  double FullScale() const override;
  wxString Describe() const override;
  void ResetDefaults() override;
  wxString ConfigBase() const override { return "/Receiver"; }

  // Of the input network in front of the converter.
  double Attenuation() const;
  double InputImpedance() const;
  // 2^code for codes 0 to 6; 0 for code 7, which no range uses.
  static double PgaGain(int pgaCode);
};

// A channel's range as a phase request carries it.
struct PhaseRange {
  Adc1256Range range;
  int dataPointId;
};

// One row of the converter's data-rate table.
struct Adc1256DataRate {
  int code;
  double samplesPerSecond;
  double selfCalMs;
};
constexpr int kAdc1256DataRateCount = 16;
extern const Adc1256DataRate kAdc1256DataRates[kAdc1256DataRateCount];

// The converter's registers as last read or to be written.
struct Adc1256Shadow {
  int id = 0;
  int order = 0;
  int acal = 0;
  int bufen = 0;
  int drdy = 0;
  int nsel = 0;
  int psel = 0;
  int adconReserved = 0;
  int clk = 0;
  int sdcs = 0;
  int pga = 0;
  int drate = 0;
  int dir = 0;
  int dio = 0;
  int ofc = 0;  // 24 bits
  int fsc = 0;  // 24 bits
};

// Converter register addresses and commands.
enum Adc1256Register : int {
  ADC_REG_STATUS = 0,
  ADC_REG_MUX = 1,
  ADC_REG_ADCON = 2,
  ADC_REG_DRATE = 3,
  ADC_REG_IO = 4,
  ADC_REG_OFC0 = 5,
  ADC_REG_FSC0 = 8,
  ADC_REG_COUNT = 11,
};

// Device states after a probe.
constexpr int kAdcProbeFailed = 1;
constexpr int kAdcPresent = 2;

// The A/D bus of the receiver board.
constexpr const char* kAdcBusDevicePath = "/dev/spidev0.3";

class Adc1256 : public InputChannel {
 public:
  static constexpr uint8_t kCmdWreg = 0x50;
  static constexpr uint8_t kCmdRreg = 0x10;
  static constexpr uint8_t kCmdRdata = 0x01;
  static constexpr uint8_t kCmdReset = 0xFE;
  static constexpr uint8_t kCmdSelfCal = 0xF0;

  // index 0 to 13 is a receiver channel; 16 to 18 a board's EEPROM (board_info.h).
  Adc1256(const char* device, int index);
  ~Adc1256() override;

  // The probe takes the place of the device's self-test.
  void ClearStatus() override { Probe(); }
  uint32_t GetDefaultRangeId() const override;

  // Transfers; each keeps its result in lastResult.
  int WriteRegs(const uint8_t* data, int first, int count);
  int ReadRegs(uint8_t* data, int first, int count);
  int SendCommand(uint8_t command, int delayUs);
  int Reset() { return SendCommand(kCmdReset, kResetDelayUs); }
  int SelfCal() { return SendCommand(kCmdSelfCal, 0); }
  // The latest conversion result, sign-extended from 24 bits (0 when the transfer failed).
  int ReadData();

  // Register operations.
  void ReadAllRegs();
  void ReadCalibration();
  void ReadStatus();
  void SetMux(int psel, int nsel);
  void SetAdcon(int pga, int sdcs, int clk);
  void SetIo(int dio);
  void ClearIo();
  bool WriteAdcConfig(bool verify);
  bool WriteAllRegsVerified();
  void ConfigFromRange();
  int Probe();
  int RegisterTest(int passes);
  bool WaitDRDYn(int timeoutMs);
  double SampleRate() const;
  double SelfCalTime() const;
  static int DataRateCode(double sps);
  void DumpStatus(FILE* out) const;
  static std::string MuxText(const Adc1256Shadow& shadow, int channel);

  // EEPROM operations on the same bus (m95040.cpp). Each answers 1 (E2Read, E2Write: the
  // byte count) or the negative transfer result.
  int E2WriteEnable();
  int E2WriteDisable();
  int E2ReadStatus();
  int E2WriteStatus();
  int E2SetBlockProtect(int level);
  int E2Read(uint8_t* out, unsigned address, int count);
  int E2Write(const uint8_t* data, int address, int count);
  // The addressing form chosen from the last status read: one address byte with bit 8 in the
  // instruction (16-byte pages), else two address bytes (32-byte pages).
  bool E2SmallForm() const;
  int E2PageSize() const;

  int GetIndex() const { return index_; }
  int GetAdcSelect() const { return adcSelect_; }
  int GetEepromSelect() const { return eepromSelect_; }
  int GetLastResult() const { return lastResult_; }
  const Adc1256Shadow& GetShadow() const { return shadow_; }
  Adc1256Shadow& Shadow() { return shadow_; }
  double GetSampleRate() const { return sampleRate_; }
  void SetSampleRate(double sps) { sampleRate_ = sps; }
  int GetDefaultPsel() const { return defaultPsel_; }
  int GetDefaultNsel() const { return defaultNsel_; }
  int GetIoFixedValues() const { return ioFixedValues_; }
  void SetIoFixedValues(int values) { ioFixedValues_ = values; }
  int GetIoFixedMask() const { return ioFixedMask_; }
  uint8_t GetE2Status() const { return e2Status_; }
  uint8_t GetE2BlockProtect() const { return e2BlockProtect_; }
  bool GetE2WriteEnabled() const { return e2WriteEnabled_; }
  bool GetE2WriteInProgress() const { return e2WriteInProgress_; }
  void SetE2BlockProtectBits(uint8_t bits) { e2BlockProtect_ = bits; }

  // The configuration keys "/HW/UseLowADCIRange" and "/HW/ConnectionBoardVersion", read once.
  static bool UseLowAdcIRange();
  static int ConnectionBoardVersion();
  // Forgets the values read, so that the next read takes the configuration again.
  static void ForgetHardwareConfig();
  // Whether the shared device is open.
  static bool HasDevice();

 private:
  static constexpr int kResetDelayUs = 3;

  // One message: the select word, the header bytes (delay after them), then a data transfer.
  int Message(int select, const uint8_t* header, size_t headerLength, uint16_t delayUs,
              const uint8_t* txData, uint8_t* rxData, size_t dataLength);
  int WriteOneRegister(int reg, uint8_t value);
  void DecodeStatus(uint8_t status);
  void DecodeRegisters(const uint8_t* regs);
  void EncodeConfig(uint8_t* regs) const;
  void EncodeAll(uint8_t* regs) const;
  void StoreE2Status(uint8_t status);

  int index_;
  int adcSelect_;
  int eepromSelect_;
  Adc1256Shadow shadow_;
  int lastResult_ = 0;
  double sampleRate_ = 2000;
  int defaultPsel_ = 0;
  int defaultNsel_ = 1;
  int ioFixedValues_ = 0;
  int ioFixedMask_ = 0;
  uint8_t e2Status_ = 0;
  uint8_t e2BlockProtect_ = 0;
  bool e2WriteEnabled_ = false;
  bool e2WriteInProgress_ = false;
};
