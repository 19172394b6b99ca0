// Board EEPROMs and identity records: the addressing forms and page limits as sent on the
// wire, the three identities read and printed at start-up, a record written and read back,
// and the failures: a chip that stays busy, a latch that never sets, a failed transfer.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "core/instrument_identity.h"
#include "frontend/board_info.h"
#include "sim/sim_adc_bus.h"
#include "sim/sim_device_provider.h"
#include "sim_board_fixture.h"

namespace {

// An A/D bus that records every message and answers each status read with a fixed byte.
struct Recorder {
  // One entry per Transfer call: the transmitted bytes of all its segments joined in order, with
  // zeros where a segment has no transmit buffer.
  std::vector<std::vector<uint8_t>> messages;
  // Byte returned in the receive buffer of a message whose third byte is 0x05, from its fourth
  // byte on; every other received byte is zero.
  uint8_t status = 0xF0;
};

class RecordingPort : public SpiPort {
 public:
  explicit RecordingPort(std::shared_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}
  int SetMode(uint8_t) override { return 0; }
  int GetMode(uint8_t* mode) override { return *mode = 1, 0; }
  int SetBitsPerWord(uint8_t) override { return 0; }
  int GetBitsPerWord(uint8_t* bits) override { return *bits = 8, 0; }
  int SetLsbFirst(bool) override { return 0; }
  int GetLsbFirst(bool* lsb) override { return *lsb = false, 0; }
  int SetMaxSpeedHz(uint32_t) override { return 0; }
  int GetMaxSpeedHz(uint32_t* hz) override { return *hz = 800000, 0; }
  // Joins all segments into one message so a header and its data, even when split over several
  // segments, are checked as one byte vector.
  int Transfer(const std::vector<SpiSegment>& segments) override {
    std::vector<uint8_t> tx;
    for (const SpiSegment& segment : segments) {
      for (size_t i = 0; i < segment.length; ++i) {
        tx.push_back(segment.tx ? segment.tx[i] : 0);
        // Evaluated after the byte is pushed, so tx.size() > 3 means the fourth byte or later. For
        // header {0x80, 0x02, 0x05} followed by one read byte, that byte gets the status value.
        if (segment.rx) segment.rx[i] = tx.size() > 3 && tx[2] == 0x05 ? recorder_->status : 0;
      }
    }
    recorder_->messages.push_back(tx);
    // Reports every byte as transferred.
    return static_cast<int>(tx.size());
  }

 private:
  std::shared_ptr<Recorder> recorder_;
};

// Resets the cached hardware configuration before and after each test, so no test sees what an
// earlier one read.
class BoardInfoSim : public SimBoardTest {
 protected:
  void SetUp() override {
    SimBoardTest::SetUp();
    Adc1256::ForgetHardwareConfig();
    // The start-up line is printed inside this capture and dropped, so it never turns up in the
    // stderr a test captures later.
    testing::internal::CaptureStderr();
    Adc1256::ConnectionBoardVersion();  // its one-time line
    testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    Adc1256::ForgetHardwareConfig();
    SimBoardTest::TearDown();
  }

  SimAdcBus& bus() { return sim().AdcBus(); }

  // Replaces the simulated bus for kAdcBusDevicePath with a RecordingPort for ports opened from
  // now on. Build the BoardInfo after this call, and set status and read messages through the
  // returned recorder.
  std::shared_ptr<Recorder> RecordTheBus() {
    auto recorder = std::make_shared<Recorder>();
    sim().Registry().AttachSpi(kAdcBusDevicePath,
                               [recorder] { return std::make_unique<RecordingPort>(recorder); });
    return recorder;
  }
};

// The form is taken from the last status read. The page end shows in how many bytes a write sends:
// 6 from address 10 means the small form stops at 16, and 22 means the large form stops at 32. At
// address 0x105, the small form sends one address byte (0x05) after its command and the large form
// sends two (0x01 0x05).
TEST_F(BoardInfoSim, AddressingFormFollowsTheStatusRegister) {
  auto recorder = RecordTheBus();
  BoardInfo info(kAdcBusDevicePath, kChannelBoard);
  const struct {
    const char* legend;
    uint8_t status;
    std::vector<uint8_t> readHeader;
    int written;
    std::vector<uint8_t> writeHeader;
  } cases[] = {
      {"small form", 0xF2, {0x80, 0x02, 0x0B, 0x05}, 6, {0x80, 0x02, 0x02, 0x0A}},
      {"large form", 0x02, {0x80, 0x02, 0x03, 0x01, 0x05}, 22, {0x80, 0x02, 0x02, 0x00, 0x0A}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    recorder->status = c.status;
    // The status read must come first, since it is what sets the form that the following read and
    // write use.
    ASSERT_EQ(1, info.E2ReadStatus());
    // Drops the status message so the read below is the only one recorded.
    recorder->messages.clear();
    uint8_t out[3];
    EXPECT_EQ(3, info.E2Read(out, 0x105, 3));
    ASSERT_EQ(1u, recorder->messages.size());
    const std::vector<uint8_t>& read = recorder->messages[0];
    EXPECT_EQ(c.readHeader, std::vector<uint8_t>(read.begin(), read.begin() + c.readHeader.size()));
    // Header plus exactly the three data bytes asked for.
    EXPECT_EQ(c.readHeader.size() + 3, read.size());

    // A write of 40 bytes at 10 stops at the end of the page.
    recorder->messages.clear();
    const std::vector<uint8_t> data(40, 0x5A);
    EXPECT_EQ(c.written, info.E2Write(data.data(), 10, 40));
    // A write can send other messages first, so the data is taken from the last message recorded.
    const std::vector<uint8_t>& write = recorder->messages.back();
    EXPECT_EQ(c.writeHeader,
              std::vector<uint8_t>(write.begin(), write.begin() + c.writeHeader.size()));
    // Only the bytes up to the page end follow the header.
    EXPECT_EQ(c.writeHeader.size() + c.written, write.size());
  }
}

TEST_F(BoardInfoSim, StartUpReadsAndPrintsTheThreeBoards) {
  SetBoardValue(0);
  testing::internal::CaptureStderr();
  ReadBoardIdentities(kAdcBusDevicePath);
  EXPECT_EQ(
      "CPU Board:  74052201 Rev: 3 Snr:1001\n"
      "Connection Board:  74052209 Rev: 2 Snr:777\n"
      "8Ch Board:  74052207 Rev: 3 Snr:1234\n",
      testing::internal::GetCapturedStderr());
  // The stored board value follows the CPU board revision: 3 here, 2 after the revision-2 identity
  // below.
  EXPECT_EQ(3, GetBoardValue());
  // The simulated bus records any protocol breach, and none is expected across the three reads.
  EXPECT_TRUE(bus().Violations().empty());

  // A revision-2 CPU board is stored as such: the GPIO module inverts its enable line then.
  bus().SetEepromIdentity(0, 1, 2, 1001);
  testing::internal::CaptureStderr();
  ReadBoardIdentities(kAdcBusDevicePath);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(2, GetBoardValue());
  // Restores the board value so later tests start from 0.
  SetBoardValue(0);
}

// Entry 31 is accepted and entry 32 is refused, so entries run 0 to 31. Byte 452 is the last byte
// of the record written.
TEST_F(BoardInfoSim, ARecordIsWrittenPageByPageAndReadBack) {
  BoardInfo info(kAdcBusDevicePath, kCpuBoard);
  ASSERT_TRUE(info.ReadEeprom());
  EXPECT_TRUE(info.E2SmallForm());
  info.SetIdentity(4, 2, 40000);
  uint8_t entry[BoardInfo::kEntryBytes];
  for (int i = 0; i < BoardInfo::kEntryBytes; ++i) entry[i] = static_cast<uint8_t>(0xC0 + i);
  ASSERT_TRUE(info.SetEntry(31, entry));
  info.Record()[452] = 0x77;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(info.WriteEeprom());
  // A successful write prints only a newline on stdout.
  EXPECT_EQ("\n", testing::internal::GetCapturedStdout());
  EXPECT_FALSE(info.GetE2WriteEnabled());
  // After the write, neither the write-enable latch nor write-in-progress is left set.
  EXPECT_FALSE(info.GetE2WriteInProgress());

  const auto memory = bus().EepromMemory(0);
  EXPECT_EQ(0x77, memory[452]);
  // Erased cells read 0xFF, so this shows that the write stops after index 452.
  EXPECT_EQ(0xFF, memory[453]) << "nothing beyond the record";
  BoardInfo again(kAdcBusDevicePath, kCpuBoard);
  ASSERT_TRUE(again.ReadEeprom());
  EXPECT_EQ(4, again.Suffix());
  EXPECT_EQ(2, again.Revision());
  EXPECT_EQ(40000, again.SerialNumber());
  uint8_t back[BoardInfo::kEntryBytes] = {};
  ASSERT_TRUE(again.GetEntry(31, back));
  EXPECT_EQ(0, std::memcmp(entry, back, sizeof(back)));
  // The whole record, not just the fields set above, survives the round trip.
  EXPECT_EQ(info.Record(), again.Record());
  EXPECT_TRUE(bus().Violations().empty());

  // Non-zero start values show that a refused call leaves the caller's buffer as it was.
  uint8_t untouched[BoardInfo::kEntryBytes] = {9, 9, 9};
  EXPECT_FALSE(again.GetEntry(32, untouched));
  EXPECT_FALSE(again.SetEntry(-1, untouched));
  EXPECT_EQ(9, untouched[0]);
}

// The connection board is EEPROM 2 on the simulated bus, with the suffix 9 and serial 777 also
// seen in the start-up output.
TEST_F(BoardInfoSim, TheLargeFormIsReadAndWrittenIn32BytePages) {
  bus().SetEepromLargeForm(2, true);
  BoardInfo info(kAdcBusDevicePath, kConnectionBoard);
  ASSERT_TRUE(info.ReadEeprom());
  EXPECT_FALSE(info.E2SmallForm());
  EXPECT_EQ(32, info.E2PageSize());
  EXPECT_EQ(9, info.Suffix());
  EXPECT_EQ(777, info.SerialNumber());
  info.SetIdentity(9, 3, 778);
  info.Record()[300] = 0x42;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(info.WriteEeprom());
  testing::internal::GetCapturedStdout();
  const std::vector<uint8_t> memory = bus().EepromMemory(2);
  EXPECT_EQ(0x42, memory[300]);
  // A write in 32-byte pages also stops after the record.
  EXPECT_EQ(0xFF, memory[453]);
  BoardInfo again(kAdcBusDevicePath, kConnectionBoard);
  ASSERT_TRUE(again.ReadEeprom());
  EXPECT_EQ(info.Record(), again.Record());
  EXPECT_TRUE(bus().Violations().empty());
}

// Setting 2 shows as 0x08 in the status register. A write at 0x100 still reports 2 bytes sent
// while the chip keeps its old byte, and one at 0x010 lands, so the return value counts bytes
// sent, not bytes stored.
TEST_F(BoardInfoSim, BlockProtectionKeepsTheUpperHalf) {
  BoardInfo info(kAdcBusDevicePath, kConnectionBoard);
  ASSERT_TRUE(info.ReadEeprom());
  ASSERT_EQ(1, info.E2SetBlockProtect(2));
  const uint8_t before = bus().EepromMemory(2)[0x100];
  const uint8_t data[2] = {0x11, 0x22};
  testing::internal::CaptureStderr();
  EXPECT_EQ(2, info.E2Write(data, 0x100, 2));
  EXPECT_EQ(2, info.E2Write(data, 0x010, 2));
  // Output from the protected write is dropped, since only the memory contents are checked.
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(1, info.E2ReadStatus());
  EXPECT_EQ(0x08, info.GetE2BlockProtect());
  const auto memory = bus().EepromMemory(2);
  EXPECT_EQ(before, memory[0x100]);
  EXPECT_EQ(0x11, memory[0x010]);
  EXPECT_TRUE(bus().Violations().empty());
}

TEST_F(BoardInfoSim, ABusyChipEndsTheWriteAsAFailure) {
  BoardInfo info(kAdcBusDevicePath, kChannelBoard);
  ASSERT_TRUE(info.ReadEeprom());
  bus().SetEepromStuckBusy(1, true);
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(info.WriteEeprom());
  const std::string printed = testing::internal::GetCapturedStderr();
  // The busy wait must give up: a write that never sees the chip ready fails well within 20
  // seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_NE(std::string::npos, printed.find("Adc1256::E2Write timeout\n"));
  EXPECT_NE(std::string::npos, printed.find("Exception: board_info:"));
  EXPECT_NE(std::string::npos, printed.find(" E2-write failed!\n"));
  EXPECT_TRUE(bus().Violations().empty());
}

// With a broken latch, WriteEeprom still returns true and only prints the warning. Byte 0 keeps
// the suffix 7 of the channel board instead of the 8 set here.
TEST_F(BoardInfoSim, ALatchThatNeverSetsIsReportedAndTheChipIgnoresTheWrite) {
  BoardInfo info(kAdcBusDevicePath, kChannelBoard);
  ASSERT_TRUE(info.ReadEeprom());
  bus().SetEepromLatchBroken(1, true);
  info.SetIdentity(8, 8, 8);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(info.WriteEeprom());
  testing::internal::GetCapturedStdout();
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, printed.find("Adc1256::E2Write: not write enabled.\n"));
  EXPECT_EQ(7, bus().EepromMemory(1)[0]);
}

// With every transfer failing, ReadEeprom fails and leaves a zeroed record, so the identity prints
// with suffix 00, revision 0 and serial 0.
TEST_F(BoardInfoSim, AFailedTransferLeavesTheRecordZeroed) {
  BoardInfo info(kAdcBusDevicePath, kCpuBoard);
  bus().Bus().FailTransfers(-EIO);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(info.ReadEeprom());
  info.PrintIdentity();
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, printed.find("Adc1256::E2ReadStatus failed\n"));
  EXPECT_NE(std::string::npos, printed.find(" E2-read failed!\n"));
  EXPECT_NE(std::string::npos, printed.find("CPU Board:  74052200 Rev: 0 Snr:0\n"));
  testing::internal::CaptureStderr();
  // Single operations return the bus error itself.
  EXPECT_EQ(-EIO, info.E2WriteEnable());
  uint8_t byte = 0;
  EXPECT_EQ(-EIO, info.E2Read(&byte, 0, 1));
  testing::internal::GetCapturedStderr();
  // Turns failure injection off again for the tests that follow.
  bus().Bus().FailTransfers(0);
}

}  // namespace
