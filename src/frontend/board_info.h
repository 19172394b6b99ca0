// A board's identity, kept in the board's EEPROM on the A/D bus: article suffix, revision and
// serial number, then 32 opaque entries and opaque bytes. Reading fills the record only from
// a transfer that succeeded; writing goes page by page and reports a chip that stays busy as
// a failure.
#pragma once

#include <array>
#include <cstdint>

#include "frontend/adc1256.h"

// The board numbers of the identity EEPROMs.
constexpr int kCpuBoard = 16;
constexpr int kChannelBoard = 17;
constexpr int kConnectionBoard = 18;

class BoardInfo : public Adc1256 {
 public:
  static constexpr int kRecordBytes = 453;
  static constexpr int kEntryCount = 32;
  static constexpr int kEntryBytes = 12;

  BoardInfo(const char* device, int board);
  ~BoardInfo() override;

  bool ReadEeprom();
  bool WriteEeprom();
  void PrintIdentity() const;
  // Entry i of 32; false (nothing copied) outside 0 to 31.
  bool GetEntry(int i, uint8_t out[kEntryBytes]) const;
  bool SetEntry(int i, const uint8_t in[kEntryBytes]);

  // "CPU Board", "8Ch Board", "Connection Board" or "*Unknown*".
  const char* BoardKind() const;
  int Suffix() const { return record_[0]; }
  int Revision() const { return record_[1]; }
  int SerialNumber() const { return record_[2] | (record_[3] << 8); }
  void SetIdentity(int suffix, int revision, int serialNumber);
  std::array<uint8_t, kRecordBytes>& Record() { return record_; }

 private:
  std::array<uint8_t, kRecordBytes> record_{};
};

// Reads and prints the identities of the CPU, connection and 8-channel boards, in that order,
// and stores the CPU board's revision for the GPIO lines.
void ReadBoardIdentities(const char* device);
