// The simulated FPGA: its configuration device, its register file behind "/dev/spidev0.2",
// the keypad matrix it scans and the board's named GPIO lines. The configuration device takes
// the loading sequence (configuration pin low then high, status pin up, bitstream bytes, done
// pin up) and the pin commands of the GPIO lines; the same line levels are seen through the
// device and through the named-line files. Until a load completes the register file is
// unreachable (reads 0, writes ignored). Every malformed command or message is answered as the
// device would and recorded in the violation list, which stays empty on a good path.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/fpga_config_device.h"
#include "platform/gpio_lines.h"
#include "sim/sim_spi_bus.h"

class SimDeviceRegistry;

// The converter side of the board: told when a converter group's power changes and when the
// mains mode changes, and asked whether a converter that is there and powered is busy
// (settling, resetting or calibrating) at a given time. A time it was asked at has passed for
// the converters: from then on they answer the driver as of that time at the earliest, so
// that the summary and the converters agree.
// The FPGA calls it with its own lock held; the converter side never calls back.
class SimConverterLink {
 public:
  virtual ~SimConverterLink() = default;
  virtual void OnGroupPower(int group, bool powered) = 0;
  virtual void OnMains60Hz(bool on) = 0;
  virtual bool AnyConverterBusy(std::chrono::steady_clock::time_point at) = 0;
};

// What the FPGA's sampling looks like to the sample stream: whether it samples, the latched
// channel mask, the active mark id, the count of CTRL bit-7 strobes (each restarts the frame
// clock and the sequence numbers) and whether the current may flow (EXT_OUT bit 5).
struct SimSamplingState {
  bool sampling = false;
  uint16_t mask = 0;
  uint8_t markId = 0;
  int strobes = 0;
  bool currentGate = false;
  bool operator==(const SimSamplingState& o) const {
    return sampling == o.sampling && mask == o.mask && markId == o.markId && strobes == o.strobes &&
           currentGate == o.currentGate;
  }
  bool operator!=(const SimSamplingState& o) const { return !(*this == o); }
};

// Told of every change of the sampling state, before anything else can see it. The FPGA calls
// it with its own lock held; the stream side never calls back.
class SimSamplingLink {
 public:
  virtual ~SimSamplingLink() = default;
  virtual void OnSamplingState(const SimSamplingState& state) = 0;
};

// The register device's path.
constexpr const char* kSimFpgaRegisterDevicePath = "/dev/spidev0.2";

// One register write as the FPGA took it.
struct SimRegisterWrite {
  int reg = 0;
  uint8_t value = 0;
  std::chrono::steady_clock::time_point time;
};

class SimFpgaBoard : public SimSpiDevice, public std::enable_shared_from_this<SimFpgaBoard> {
 public:
  // Commands of the configuration device (argument: one byte unless stated).
  static constexpr uint32_t kCmdGetStatusPin = 0x80046b05;
  static constexpr uint32_t kCmdGetDonePin = 0x80046b06;
  static constexpr uint32_t kCmdSetPin7 = 0x40046b07;
  static constexpr uint32_t kCmdSetConfigPin = 0x40046b08;
  static constexpr uint32_t kCmdSetPin9 = 0x40046b09;
  static constexpr uint32_t kCmdSetPin10 = 0x40046b0a;
  static constexpr uint32_t kCmdSelectPin = 0x40046b11;  // pin record: name, zero, level
  static constexpr uint32_t kCmdGetPin = 0x40046b13;     // pin record: name, zero, level
  static constexpr uint32_t kCmdSetRs485Sel = 0x40046b14;
  static constexpr uint32_t kCmdSetExtIoEn = 0x40046b15;
  static constexpr uint32_t kCmdSetWlanReset = 0x40046b17;
  static constexpr uint32_t kCmdSetGprsEn = 0x40046b19;
  static constexpr uint32_t kCmdSetRelayEn = 0x40046b1f;
  static constexpr uint32_t kCmdGetWakeKey = 0x40046b86;

  // The largest bitstream chunk the device takes in one write.
  static constexpr size_t kMaxBitstreamChunk = 1024;
  // Converter boards settle this long after their group is powered.
  static constexpr double kConverterSettlingUs = 100000;

  // Load faults, each ending the loader with its own code.
  enum class LoadFault {
    kNone,
    kStatusHighAtStart,       // the status pin reads 1 while the configuration pin is low
    kDoneHighAtStart,         // the done pin reads 1 while the configuration pin is low
    kStatusNeverRises,        // the status pin stays 0 after the configuration pin rose
    kDoneNeverRises,          // the done pin stays 0 after the whole bitstream
    kWriteTakesNothing,       // a bitstream write takes 0 bytes
    kStatusDropsDuringWrite,  // a configuration error during the data
  };

  SimFpgaBoard();

  // Attaches the configuration device at "/dev/fpga_config.0", the lines at their sysfs root
  // and the register file at "/dev/spidev0.2".
  void AttachTo(SimDeviceRegistry& registry);

  std::unique_ptr<FpgaConfigDevice> OpenConfigDevice();
  std::unique_ptr<GpioLines> OpenGpioLines();
  SimSpiBus& RegisterBus() { return *registerBus_; }

  // Device side, also used by the handles.
  int Command(uint32_t command, void* record, size_t recordSize);
  int WriteBitstream(const void* data, size_t size);
  int SetLine(const std::string& name, bool on);
  int GetLine(const std::string& name);
  std::vector<uint8_t> OnSpiMessage(const SimSpiMessage& message) override;

  // Observation and stimulus for tests and other simulated boards.
  bool IsConfigured() const;
  uint64_t LoadedBytes() const;
  // Logical level of a line (ext_io_en as the board sees it); -1 for an unknown line.
  int LineLevel(const std::string& name) const;
  int PinLevel(uint32_t setCommand) const;  // aux pins of the loader; -1 when never set
  void SetTransmitterReady(bool ready);
  // The transmitter's controller drives the ready line: the line reads ready only when the
  // source says so too. Called with the board's lock held; the source must not call back.
  void SetTransmitterReadySource(std::function<bool()> source);
  void SetWakeKeyDown(bool down);
  // The CPU board's revision; on revision 2 the external-I/O enable byte is inverted.
  void SetBoardRevision(int revision);

  void SetLoadFault(LoadFault fault);
  // A configuration-device command that fails with the errno (0: none).
  void FailCommand(uint32_t command, int negativeErrno);
  // Bytes after which the done pin rises (at least 1).
  void SetBitstreamMinBytes(uint64_t bytes);
  void SetFirmwareVersion(uint8_t version);
  // The test register never reads its fixed pattern.
  void SetTestPatternBroken(bool broken);
  // Bit of the scratch register stuck at level (-1: none).
  void SetStuckScratchBit(int bit, bool level);
  void SetPinReadFails(bool fail);
  void SetExternalInputs(uint8_t bits);
  void SetConverterLink(std::weak_ptr<SimConverterLink> link);
  void SetSamplingLink(std::weak_ptr<SimSamplingLink> link);
  SimSamplingState SamplingState() const;

  // The keypad: keys by Linux code, or by matrix position (rows 0-2, columns 0-4).
  bool PressKey(int keyCode);
  bool ReleaseKey(int keyCode);
  void PressAt(int row, int column);
  void ReleaseAt(int row, int column);

  // Register state.
  uint8_t Register(int reg) const;  // the stored byte as last written
  std::vector<SimRegisterWrite> WriteLog() const;
  void ClearWriteLog();
  std::vector<std::string> Violations() const;
  bool IsSampling() const;       // configured, sampling on and a valid channel mask
  uint16_t ChannelMask() const;  // as latched by CTRL bit 1
  uint8_t MarkId() const;        // latched from register 12 at every write of register 13
  int StrobeCount() const;       // CTRL bit 7 pulses
  bool IsGroupPowered(int group) const;
  bool AnyConverterBusy() const;

 private:
  void Violation(const std::string& text);  // with mutex_ held
  bool TransmitterReady() const;            // with mutex_ held
  void PowerOnRegisters();                  // with mutex_ held
  void UpdateGroupPower(double busTimeUs);  // with mutex_ held
  bool ConverterBusy(double busTimeUs) const;
  uint8_t ReadRegister(int reg, double busTimeUs);
  void WriteRegister(int reg, uint8_t value);
  SimSamplingState SamplingStateLocked() const;  // with mutex_ held
  void NotifySampling();                         // with mutex_ held
  int KeyboardColumns() const;

  mutable std::mutex mutex_;
  std::shared_ptr<SimSpiBus> registerBus_;

  // Loading.
  bool configPinHigh_ = true;
  bool statusPin_ = false;
  bool receiving_ = false;  // the configuration pin went low, then high: bytes are taken
  bool configured_ = false;
  uint64_t loadedBytes_ = 0;
  uint64_t bitstreamMinBytes_ = 1;
  LoadFault loadFault_ = LoadFault::kNone;
  std::map<uint32_t, int> failingCommands_;
  std::map<uint32_t, uint8_t> pinLevels_;

  // Lines.
  bool transmitterReady_ = true;
  std::function<bool()> transmitterReadySource_;
  bool wakeKeyDown_ = false;
  bool pinReadFails_ = false;
  int boardRevision_ = 0;
  std::map<std::string, uint8_t> lines_{
      {"rs485_sel", 0}, {"ext_io_en", 0}, {"wlan_reset", 0}, {"gprs_en", 0}, {"relay_en", 0}};

  // Register file.
  std::array<uint8_t, 32> regs_{};
  uint8_t firmwareVersion_ = 0x10;
  bool testPatternBroken_ = false;
  int stuckBit_ = -1;
  bool stuckLevel_ = false;
  uint8_t externalInputs_ = 0;
  bool samplingOn_ = false;
  uint16_t latchedMask_ = 0;
  bool maskValid_ = false;
  uint8_t markId_ = 0;
  int strobes_ = 0;
  std::set<std::pair<int, int>> pressed_;  // (row, column)
  std::vector<SimRegisterWrite> writeLog_;
  std::vector<std::string> violations_;

  // Converter groups: powered, and since when (clock and bus clock).
  struct GroupPower {
    bool powered = false;
    std::chrono::steady_clock::time_point since;
    double sinceBusUs = 0;
  };
  std::array<GroupPower, 4> groups_{};
  // The time at which the last status read judged the converters, and the bus clock then.
  mutable std::chrono::steady_clock::time_point statusAt_{};
  mutable double statusBusUs_ = 0;
  std::weak_ptr<SimConverterLink> converterLink_;
  std::weak_ptr<SimSamplingLink> samplingLink_;
  SimSamplingState notified_;
};
