// The driver of one relay-matrix board: 175 latching relays behind a small logic device on an
// SPI port. It tests the link, reads the board's identity, keeps the wanted and read-back
// state of every relay, pulses coils (at most four of one drive row at a time), reads contacts
// back and logs relay faults. SPI failures are printed and returned, never thrown; the board
// decides nothing by itself: the switch says which relays it wants.
#pragma once

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/device.h"
#include "platform/spi_port.h"

// The waits around a coil pulse and the contact read-back. Tests shorten them; the defaults
// are what the coils and the read-back circuit need.
struct RelayBoardTiming {
  int pulseUs = 12000;         // the coil stays energised this long
  int driverModeDropUs = 100;  // after the driver mode is dropped, before the pulse ends
  int driverReleaseUs = 1500;  // after the pulse ends, before the drivers are released
  int readBackSettleUs = 14;   // after each change of the read-back mode
};

class RelayBoard : public Device {
 public:
  static constexpr int kPositions = 175;
  static constexpr int kRows = 10;
  static constexpr int kGroups = 18;
  static constexpr int kDriveRows = 8;
  static constexpr int kDriveColumns = 22;
  static constexpr uint32_t kSpiMaxSpeedHz = 1000000;

  // State byte of a relay.
  static constexpr uint8_t kCoilCurrentSeen = 0x01;
  static constexpr uint8_t kMismatch = 0x02;
  static constexpr uint8_t kReadOff = 0x04;
  static constexpr uint8_t kReadOn = 0x08;
  static constexpr uint8_t kWantedOn = 0x10;
  static constexpr uint8_t kMounted = 0x20;

  // The board's status word after its self test.
  static constexpr int kSelfTestFailed = 1;
  static constexpr int kSelfTestPassed = 2;

  // Registers of the logic device.
  enum Register : unsigned {
    REG_DRIVER = 0,
    REG_SENSE = 1,
    REG_ROW_COLUMNS = 2,
    REG_SCRATCH = 4,
    REG_TIMING = 6,
    REG_FLASH_CONTROL = 12,
    REG_FLASH_DATA = 13,
    REG_VERSION = 15,
  };

  // Opens and configures the SPI device; failures are printed, and the board then has no
  // port and every transfer fails.
  RelayBoard(const wxString& name, Device* parent, const char* path, int index,
             const RelayBoardTiming& timing = RelayBoardTiming());
  ~RelayBoard() override;

  // Every relay mounted, coil current seen, wanted OFF, nothing read back; the log counters
  // stay.
  void Reset();
  // Writes and reads back 256 patterns through the scratch register; sets the present flag.
  void SelfTest();
  void ReadIdentity();
  void PrintIdentity() const;

  int WriteReg(unsigned reg, const void* data, int len);
  int ReadReg(unsigned reg, void* data, int len);
  int SetRowColEn(unsigned row, int columns);
  // The 1-byte form: changes the drive row, keeps the columns.
  int SetRowColEn(unsigned row);
  int SetRelayDrivers(bool on, bool towardsOn);

  void SetWanted(int row, int group, bool on);
  void SetAllWanted(bool on);
  void SetDriverMode(bool on) { driverMode_ = on ? kDriverModeBit : 0; }
  void SetExtraSettle(int microseconds) { extraSettleUs_ = microseconds; }

  // One coil pulse of the columns of a drive row; always 0.
  int SwitchRelay(int driveRow, int columns, bool towardsOn, uint8_t* currentSeen);
  // Pulses every mounted relay whose read-back differs from its wanted state in one direction.
  void SwitchAll(bool towardsOn);
  // The board job of an ordinary set-up: OFF pass, ON pass, read-back.
  void ApplyAll();
  // Reads every contact back; the number of faults logged.
  int ReadBackAll();
  // The board job at start-up: every relay ON and OFF, relays without coil current marked
  // absent, then the read-back.
  void CoilTest();
  // Reads one relay's contacts into *state (0 outside the matrix); false outside the matrix.
  bool CheckRelay(int row, int group, uint8_t* state);

  // The relay-board page's text of this board.
  wxString StatusText() const;
  wxString GetDescription() const override { return StatusText(); }

  // Service operations.
  void WriteIdentity();
  void PrintVersion();
  int SpiTest();
  void SetTimingLow(unsigned value);
  void SetTimingHigh(unsigned value);
  void ReadTiming();
  void TestPulse(int driveRow, int columns, bool towardsOn);
  void PrintMatrix(bool driveLayout) const;
  void PulseGroup(int row, int group, bool towardsOn);
  void PulseOne(int row, int group, bool towardsOn);

  bool IsPresent() const { return IsEnabled(); }
  int Index() const { return index_; }
  const std::string& Path() const { return path_; }
  int LastResult() const { return lastResult_; }
  uint8_t Kind() const { return kind_; }
  uint8_t Revision() const { return revision_; }
  uint16_t Serial() const { return serial_; }
  unsigned TimingLow() const { return timingLow_; }
  unsigned TimingHigh() const { return timingHigh_; }
  // State byte and fault count of position n (1 to 175); 0 outside the matrix.
  uint8_t State(int position) const;
  int LogCount(int position) const;

 private:
  static constexpr uint8_t kDriverModeBit = 0x40;

  void OpenDevice();
  // Position n of (row, group), or 0 with a diagnostic when outside the matrix.
  static int PositionOf(int row, int group);
  uint8_t ReadSense();
  bool ReadFlash(unsigned address, uint8_t* value);
  void WriteTiming();
  // Pulses the positions given (all in one drive row) towards the direction.
  void PulsePositions(const int* positions, int count, bool towardsOn);
  // Reads the sense byte until the contact pattern shows the wanted one, at most 11 times.
  uint8_t ReadContactPattern(bool passB, bool wantedOn);
  // Classifies the two read-back bytes into the state byte of position n; true for a fault.
  bool Classify(int position, uint8_t passA, uint8_t passB, bool checkForm);
  void LogFault(int position, const wxString& message, bool withValue, uint32_t value);

  std::unique_ptr<SpiPort> port_;
  std::string path_;
  int lastResult_ = 0;
  int index_;
  uint8_t kind_ = 0;
  uint8_t revision_ = 0;
  uint16_t serial_ = 0;
  std::array<uint8_t, kPositions> state_{};
  std::array<int, kPositions> logCount_{};
  uint8_t driverMode_ = 0;
  int extraSettleUs_ = 0;
  unsigned timingHigh_ = 0;
  unsigned timingLow_ = 0;
  RelayBoardTiming timing_;
};
