// The FPGA's 32 one-byte registers behind an SPI device, with a shadow of every register. The
// bit-field operations change their field in the shadow under the object's mutex and write
// the whole byte; the raw accesses take no lock. One instance for the program: constructing it
// loads the FPGA first, and GetFPGAReg answers it while it exists. Transfer failures are
// printed and returned, never thrown.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/spi_port.h"

enum FpgaRegister {
  FPGA_REG_FPGA_CTRL = 0,
  FPGA_REG_FPGA_STATUS = 1,
  FPGA_REG_INT_MASK = 2,
  FPGA_REG_INT_SRC = 3,
  FPGA_REG_EXT_IN = 9,
  FPGA_REG_EXT_OUT = 13,
  FPGA_REG_DCDC_CTRL = 18,
  FPGA_REG_CLK_DIV = 19,
  FPGA_REG_ADC_CTRL = 20,
  FPGA_REG_ADC_ENL = 22,
  FPGA_REG_ADC_ENH = 23,
  FPGA_REG_KEYB_IN = 26,
  FPGA_REG_KEYB_OUT = 27,
  FPGA_REG_FPGA_VER = 29,
  FPGA_REG_TEST_RD = 30,
  FPGA_REG_TEST_WR = 31,
};

// The device the program's register object uses, and where the FPGA is loaded from.
constexpr const char* kFpgaRegisterDevicePath = "/dev/spidev0.2";
// STATUS bit set while the A/D converters are not ready.
constexpr uint8_t kFpgaStatusAdcBusy = 0x10;
// What the test register always reads.
constexpr uint8_t kFpgaTestPattern = 0x95;

// Waits of the object; tests shorten them, the defaults are the board's.
struct FPGARegTiming {
  std::chrono::milliseconds afterLoad{30};   // after loading, before the registers are used
  int initReads = 10;                        // reads of the test register in Init
  std::chrono::milliseconds initPause{100};  // between those reads
  bool loadFpga = true;                      // load the bitstream in the constructor
};

class FPGAReg {
 public:
  static constexpr int kRegisterCount = 32;

  // Loads the FPGA, then opens the register device; without it every access answers the
  // last result (0 at first) without a transfer and the board reports itself not ready.
  explicit FPGAReg(const char* spiDevicePath, const FPGARegTiming& timing = FPGARegTiming());
  ~FPGAReg();
  FPGAReg(const FPGAReg&) = delete;
  FPGAReg& operator=(const FPGAReg&) = delete;

  bool HasDevice() const { return port_ != nullptr; }

  // Raw accesses (no lock): one two-byte message each; the ioctl's result is answered.
  int WriteReg(int reg, uint8_t value);
  int ReadReg(int reg, uint8_t* out);
  int ReadAllRegs();
  int WriteAllRegs();

  void Init(bool switchOffDcdc);
  // Up to count reads of STATUS without pause; true at the first with (status & mask) == 0.
  bool WaitReady(uint8_t mask, int count);
  bool IsReady();
  int GetFirmwareVersion();
  // Mismatches of the test and scratch registers; 0 is good.
  int SelfTest();
  void DumpRegs();
  // The keypad scan: active columns (bits 0-4) and rows (bits 0-2).
  void ReadKeys(uint8_t* columns, uint8_t* rows);

  // Bit-field operations; each answers the result of its last write.
  int SetSampling(bool on);
  int SetCtrlBit1(bool on);
  int SetCtrlField(bool flag, unsigned value);
  int PulseCtrlBit7();
  int SetReg8(int value);
  int SetOutputs10And11(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b5, uint8_t b4,
                        uint8_t value);
  int SetExtOut(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b5, uint8_t b4,
                uint8_t value);
  int SetExtOutOverride(int nibble);
  int SetExtOutBit6(bool on);
  int SetExtOutBit7(bool on);
  int SetDcdcCtrl(unsigned value, bool b1, bool b2, bool b3);
  int SetMains60Hz();
  int SetMains50Hz();
  int SetAdcCtrlHigh(bool g0, bool g1, bool g2, bool g3);
  int SetAdcCtrlLow(unsigned value, bool g1, bool g2, bool g3);
  int SetAdcEnable(uint16_t mask);
  int SetReg28Bit0(bool on);
  int SetReg28Bit1(bool on);
  int SetReg28Bit2(bool on);
  int ReadExtIn(bool* in0, bool* in1, bool* in2, bool* in3);
  int ReadKeybIn(uint8_t* value);
  int WriteKeybOut(uint8_t value);

  // Observation.
  uint8_t Shadow(int reg) const { return shadow_[reg & (kRegisterCount - 1)]; }
  int GetMains60Hz() const { return mains60Hz_; }
  int GetLastResult() const { return lastResult_; }

 private:
  int Transfer(uint8_t command, uint8_t value, uint8_t* received);
  int SetBit(int reg, uint8_t bit, bool on);  // with mutex_ held
  int WriteShadow(int reg);                   // with mutex_ held

  std::mutex mutex_;
  std::unique_ptr<SpiPort> port_;
  // Written by unlocked accesses (WaitReady) from any thread.
  std::atomic<int> lastResult_{0};
  int mains60Hz_ = 0;
  std::string path_;
  uint8_t shadow_[kRegisterCount] = {};
  int extOutNibble_ = 0;
  bool extOutOverride_ = false;
  FPGARegTiming timing_;
};

// The program's register object, or null.
FPGAReg* GetFPGAReg();
