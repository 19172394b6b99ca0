// The transmitter link's tables and the two protocol descriptions: checksum, delays, reply
// sizes, the mapping of every fault bit to its exception, the status text and the selection.
#include "txswitch/tx_protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <string>

#include "core/exception.h"
#include "tx_exception_class.h"
#include "txswitch/tx_spi.h"

namespace {

using std::chrono::microseconds;

TEST(TxTables, ChecksumNamesSizesAndDelays) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  // The checksum is a plain byte sum: 97 + 98 + 99 = 294, which is 0x0126.
  EXPECT_EQ(0x0126, TxChecksum(abc, 3));
  uint8_t ones[300];
  std::fill(std::begin(ones), std::end(ones), 0xFF);
  // 300 × 255 = 76500 does not fit in 16 bits; the expected 10964 is 76500 − 65536, so the sum
  // wraps around instead of stopping at 0xFFFF.
  EXPECT_EQ(static_cast<uint16_t>(300 * 0xFF), TxChecksum(ones, 300));  // kept to 16 bits

  EXPECT_STREQ("M_REQ_SNAPSHOT", TxMessageName(30));
  EXPECT_STREQ("M_GET_SETTING_FLOAT_VALUE", TxMessageName(40));
  // Id 41 comes after the last named message, 40, so the name lookup falls back to its unknown
  // text, and TxReplyType below gives 0 for the same id.
  EXPECT_STREQ("*** Unknown message ***", TxMessageName(41));
  EXPECT_EQ(200, TxReplySize(M_SNAPSHOT));
  // The size table also answers for a request type, even though TxIsReplyType rejects it.
  EXPECT_EQ(88, TxReplySize(M_REQ_READY));  // not a reply type
  EXPECT_TRUE(TxIsReplyType(M_GET_INFO_UPPER));
  EXPECT_FALSE(TxIsReplyType(M_REQ_READY));
  EXPECT_EQ(0, TxReplyType(41));
  EXPECT_EQ(M_STATUS, TxReplyType(M_REQ_STATUS));

  // One expected delay for each message id and mode; fast mode cuts the null and init waits to 200
  // µs, but the reset keeps its 5 s in both modes.
  struct Row {
    unsigned id;
    bool fast;
    long us;
  };
  // Unknown id 41 gets the same delays as M_NULL in both modes.
  const Row rows[] = {
      {M_NULL, false, 4000},
      {M_NULL, true, 200},
      {M_INIT, false, 175000},
      {M_INIT, true, 200},
      {M_RESET, false, 5000000},
      {M_RESET, true, 5000000},
      {M_SET_INFO, true, 500000},
      {M_REQ_SNAPSHOT, true, 40000},
      {M_AUTO_SETUP, true, 1000},
      {41, false, 4000},
      {41, true, 200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(TxMessageName(row.id)) + (row.fast ? " fast" : " normal"));
    EXPECT_EQ(microseconds(row.us), TxMessageDelay(row.id, row.fast));
  }
}

// A default-constructed timing value must already carry these long waits and pacing, so a link
// built without explicit timing uses them.
TEST(TxTables, LongWaitsDefaultToTheirRequiredValues) {
  const TxLinkTiming timing;
  EXPECT_EQ(std::chrono::seconds(5), timing.resetPause);
  EXPECT_EQ(std::chrono::seconds(8), timing.readyTimeout);
  EXPECT_EQ(std::chrono::milliseconds(100), timing.restartPause);
  EXPECT_EQ(std::chrono::milliseconds(20), timing.setupPollInterval);
  EXPECT_EQ(std::chrono::milliseconds(5), timing.modeChangePollInterval);
  EXPECT_TRUE(timing.paceExchanges);
}

// One call of a version's fault checker with a status word and the ignore-non-faults switch; when
// type is null, text and code are not compared.
struct FaultCase {
  const char* legend;
  void (*check)(uint32_t, bool);
  uint32_t flags;
  bool ignoreNonFaults;
  const char* type;  // null: no exception
  const char* text;
  int code;
};

// Stderr is captured around the checker so that anything it prints stays out of the test log; a
// thrown exception must match class, text, code and the transmitter source.
void ExpectFault(const FaultCase& c) {
  SCOPED_TRACE(c.legend);
  testing::internal::CaptureStderr();
  try {
    c.check(c.flags, c.ignoreNonFaults);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, c.type) << "nothing thrown";
  } catch (const Exception& e) {
    // The capture is released before the assertions, so an ASSERT that returns early never leaves
    // stderr captured for the next case.
    testing::internal::GetCapturedStderr();
    ASSERT_NE(nullptr, c.type) << "threw " << e.GetText();
    EXPECT_EQ(c.type, ClassOf(std::current_exception()));
    EXPECT_EQ(wxString::FromUTF8(c.text), e.GetText());
    EXPECT_EQ(c.code, e.GetCode());
    EXPECT_EQ(EXC_SOURCE_TRANSMITTER, e.GetSource());
  }
}

TEST(TxFaults, EveryVersionFiveBitInItsOrder) {
  // The code is the flag word as passed, minus bits the checker drops: 0x40000 | 0x1000000 reports
  // 0x40000, and version 4's 0x10102 reports 0x102. With several bits set, the row shows which
  // exception wins, e.g. 0x90 is the 12 V fault, not overheat.
  const FaultCase cases[] = {
      {"emergency wins over inhibit", CheckFaultsV5, 0x3, false, "EmergencyStop", "Emergency stop.",
       3},
      {"inhibited", CheckFaultsV5, 0x1, true, "InternalSensorError",
       "Transmitter inhibited by hardware safety signal from main cpu board.", 1},
      {"internal 12 V", CheckFaultsV5, 0x80 | 0x10, true, "InternalSensorError",
       "Internal 12V power activation failed.", 0x90},
      {"overheat", CheckFaultsV5, 0x10 | 0x4, true, "Overheat",
       "Transmitter high temperature(overheat).", 0x14},
      {"no DC/DC voltage", CheckFaultsV5, 0x4, true, "PowerSourceLow",
       "No output voltage from main DC/DC", 4},
      {"low input voltage", CheckFaultsV5, 0x8, true, "PowerSourceLowCapacity",
       "Low input power voltage (<9.8V)\nTry to use less max power or\nconsider to replace or "
       "charge your battery",
       8},
      {"not regulating", CheckFaultsV5, 0x20, true, "NotStableTransmission",
       "Current transmission not stable.\nTry to increase 'Load variation margin'", 0x20},
      {"out of range is no contact", CheckFaultsV5, 0x40000 | 0x1000000, true, "NoContact",
       "Load resistance too high or No contact?", 0x40000},
      {"unhandled command ignored as a non-fault", CheckFaultsV5, 0x30000, true, nullptr, "", 0},
      {"unhandled command counted when asked", CheckFaultsV5, 0x30000, false, "BadParameter",
       "Transmitter received invalid command or command with parameters out of range.", 0x30000},
      {"power loss", CheckFaultsV5, 0x40, true, "HighPowerLoss",
       "Transmitter stopped due to unexpected high power loss. Probable causes: A sudden drop in "
       "resistance or a highly inductive load. Try to reduce the maximum current.",
       0x40},
      {"any other fault bit", CheckFaultsV5, 0x100, true, "TxChannelException",
       "Transmitter stopped due to unexpected error.", 0x100},
      {"energy loss is above bit 18: no fault after masking", CheckFaultsV5, 0x8000000, true,
       nullptr, "", 0},
      {"working point valid is no fault", CheckFaultsV5, 0x1000000, false, nullptr, "", 0},
      {"version 4 emergency", CheckFaultsV4, 0x2 | 0x100 | 0x10000, false, "EmergencyStop",
       "Emergency stop", 0x102},
      {"version 4 internal 12 V", CheckFaultsV4, 0x100, true, "InternalSensorError",
       "Internal 12V power activation failed.", 0x100},
      {"version 4 no contact bit is no exception", CheckFaultsV4, 0x10000 | 0x20000, false, nullptr,
       "", 0},
  };
  for (const FaultCase& c : cases) ExpectFault(c);
}

// The selected protocol is shared global state, so each test clears it afterwards to keep the
// selection from leaking into other tests.
class TxProtocolSelection : public testing::Test {
 protected:
  void TearDown() override { TxClearProtocol(); }
};

TEST_F(TxProtocolSelection, VersionByteSelectsTableAndAnnouncesOnlyAChange) {
  // Starting with no protocol makes the first step a change, so it is announced.
  TxClearProtocol();
  struct Step {
    int version;
    int selected;
    bool announced;
  };
  // Unsupported versions fall back to 5: 3 is announced because the selection moves from 4 to 5,
  // while 6 and 0 find 5 already selected and print nothing.
  const Step steps[] = {{5, 5, true}, {5, 5, false}, {4, 4, true}, {4, 4, false},
                        {3, 5, true}, {6, 5, false}, {0, 5, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.version);
    testing::internal::CaptureStderr();
    // Selection succeeds for every byte here, including the unsupported ones.
    EXPECT_TRUE(TxSelectProtocol(step.version));
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(nullptr, TxSelectedProtocol());
    EXPECT_EQ(step.selected, TxSelectedProtocol()->version);
    // The announcement names the requested version, so step 3 prints "version 3" even though table
    // 5 is chosen.
    EXPECT_EQ(step.announced
                  ? "TxSpi: Detected protocol version " + std::to_string(step.version) + "\n"
                  : std::string(),
              printed);
  }
}

// The text is the hex status word followed by the names of its set bits from the selected table,
// joined by ", ".
TEST_F(TxProtocolSelection, StatusText) {
  TxClearProtocol();
  EXPECT_EQ("TX status 0x0003", TxStatusText(3));  // no protocol: the first part alone
  testing::internal::CaptureStderr();
  TxSelectProtocol(5);
  testing::internal::GetCapturedStderr();
  // 3 sets bits 0x1 and 0x2, giving two names joined by a comma.
  EXPECT_EQ("TX status 0x0003Transmission is inhibited, Emergence stop function active",
            TxStatusText(3));
  EXPECT_EQ("TX status 0x0000", TxStatusText(0));
  // The hex is padded to at least four digits but not cut: 0x1000000 keeps all seven.
  EXPECT_EQ("TX status 0x1000000Working point valid", TxStatusText(0x1000000));
  // Table order, not bit order: energy loss sits between bits 0x40 and 0x80.
  EXPECT_EQ("TX status 0x80000c0Too high power loss, Too high energy loss, Internal +12V bad",
            TxStatusText(0x80000c0));
  testing::internal::CaptureStderr();
  TxSelectProtocol(4);
  testing::internal::GetCapturedStderr();
  // Version 4 lists its 0x10000 row before its 0x1 row, so no contact comes first here.
  EXPECT_EQ(
      "TX status 0x10001No contact? This load is out of range for this transmitter., Tx is off",
      TxStatusText(0x10001));
  EXPECT_EQ("TX status 0x800000", TxStatusText(0x800000));  // no row of version 4
}

}  // namespace
