// Board identity records. The record starts at EEPROM address 0; the addressing form is
// learnt from the status register before each read.
#include "frontend/board_info.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/instrument_identity.h"

namespace {

// Only the two low bits of the status are tested; WriteEeprom keeps polling while either of them
// is set.
constexpr uint8_t kStatusBusyOrEnabled = 0x03;
// This is the bound on status polls after a write: at most 100 pauses of 1 ms, so about 0.1 s, and
// then WriteEeprom returns true whatever the status shows.
constexpr int kSettleReads = 100;
constexpr auto kSettlePause = std::chrono::milliseconds(1);
// The 32 entries of 12 bytes start at record byte 5, so entry i covers bytes 5+12i to 16+12i.
// Entry 31 covers bytes 377 to 388, inside the 453-byte record.
constexpr int kEntriesOffset = 5;

}  // namespace

BoardInfo::BoardInfo(const char* device, int board) : Adc1256(device, board) {}

BoardInfo::~BoardInfo() = default;

const char* BoardInfo::BoardKind() const {
  switch (GetIndex()) {
    case kCpuBoard:
      return "CPU Board";
    case kChannelBoard:
      return "8Ch Board";
    case kConnectionBoard:
      return "Connection Board";
    default:
      return "*Unknown*";
  }
}

void BoardInfo::SetIdentity(int suffix, int revision, int serialNumber) {
  record_[0] = static_cast<uint8_t>(suffix);
  record_[1] = static_cast<uint8_t>(revision);
  // The serial number is stored little-endian: 1234 (0x04D2) stores 0xD2 and then 0x04. Bits above
  // 16 are dropped, matching SerialNumber, which reads only these two bytes.
  record_[2] = static_cast<uint8_t>(serialNumber & 0xFF);
  record_[3] = static_cast<uint8_t>((serialNumber >> 8) & 0xFF);
}

bool BoardInfo::ReadEeprom() {
  std::array<uint8_t, kRecordBytes> read{};
  // The || short-circuits, so a failed status read skips the data read entirely and takes the same
  // failure path.
  if (E2ReadStatus() < 0 || E2Read(read.data(), 0, kRecordBytes) < 0) {
    std::fprintf(stderr, "Exception: board_info:%d E2-read failed!\n", __LINE__);
    return false;
  }
  record_ = read;
  return true;
}

bool BoardInfo::WriteEeprom() {
  E2WriteEnable();
  int address = 0;
  // E2Write may report fewer bytes than asked. The address advances by what it reports, and each
  // call asks for the rest of the record.
  while (address < kRecordBytes) {
    const int written = E2Write(record_.data() + address, address, kRecordBytes - address);
    // A chip that stayed busy wrote nothing: going on would ask it again for ever.
    if (written <= 0) {
      std::fprintf(stderr, "Exception: board_info:%d E2-write failed!\n", __LINE__);
      return false;
    }
    address += written;
  }
  std::printf("\n");
  // After writes are disabled, the status is polled until both low bits clear or the poll bound
  // runs out. The loop's outcome is not checked, so the result is true either way.
  E2WriteDisable();
  std::this_thread::sleep_for(kSettlePause);
  E2ReadStatus();
  for (int i = 0; i < kSettleReads && (GetE2Status() & kStatusBusyOrEnabled) != 0; ++i) {
    std::this_thread::sleep_for(kSettlePause);
    E2ReadStatus();
  }
  return true;
}

void BoardInfo::PrintIdentity() const {
  // The suffix is zero-padded to two digits after the fixed digits, so suffix 3 prints as
  // 74052203.
  std::fprintf(stderr, "%s:  740522%02d Rev: %d Snr:%d\n", BoardKind(), Suffix(), Revision(),
               SerialNumber());
}

bool BoardInfo::GetEntry(int i, uint8_t out[kEntryBytes]) const {
  if (i < 0 || i >= kEntryCount) return false;
  std::memcpy(out, record_.data() + kEntriesOffset + i * kEntryBytes, kEntryBytes);
  return true;
}

bool BoardInfo::SetEntry(int i, const uint8_t in[kEntryBytes]) {
  if (i < 0 || i >= kEntryCount) return false;
  std::memcpy(record_.data() + kEntriesOffset + i * kEntryBytes, in, kEntryBytes);
  return true;
}

void ReadBoardIdentities(const char* device) {
  for (int board : {kCpuBoard, kConnectionBoard, kChannelBoard}) {
    BoardInfo info(device, board);
    info.ReadEeprom();
    info.PrintIdentity();
    // The revision is taken even when ReadEeprom failed. info is freshly constructed, so its
    // record is then all zeros and revision 0 is passed on.
    if (board == kCpuBoard) SetBoardValue(info.Revision());
  }
}
