// The external units' frame format and the engine's receiver, byte by byte: golden frames,
// the digits and checksums that are refused, and what the receiver makes of noise, restarts,
// escapes and frames too long for its buffer. The port is closed, so nothing reaches a line.
#include "txswitch/ssp_protocol.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "txswitch/serial_port.h"

namespace {

// Encodes a binary frame into its line text: STX, two upper-case hex digits per byte, two checksum
// digits and ETX, so 9 bytes become 22 characters. EncodeFrame returns 0 when the text does not
// fit.
std::string Wire(const std::vector<uint8_t>& frame) {
  char out[kSspEncodeBufferSize];
  const size_t length = EncodeFrame(frame.data(), frame.size(), out, sizeof(out));
  return std::string(out, length);
}

// The response of unit 1 to ProtocolVersion with sequence 1 and the value 42 (hex 2A, so
// the text has a letter to turn lower-case).
std::vector<uint8_t> VersionAnswer(int status) {
  // Bytes 4 and 5 hold sequence 1, high byte first, and byte 7 holds the status; a nonzero status
  // makes the answer a refusal.
  return {1, FT_Response, 0x04, 0x65, 0x00, 0x01, 0x00, static_cast<uint8_t>(status),
          0, 0,           0,    0x2A};
}

// Each golden frame must encode to its exact text and decode back to the same bytes.
TEST(SspFrame, GoldenFramesEncodeAndDecode) {
  struct Case {
    const char* legend;
    std::vector<uint8_t> frame;
    std::string wire;
  };
  const Case cases[] = {
      {"ES_Cmd request to unit 2",
       {0x02, 0x00, 0x14, 0x67, 0x00, 0x11, 0x00, 0x05, 0x01},
       "\x02"
       "020014670011000501"
       "6C"
       "\x03"},
      {"its accepting response",
       {0x02, 0x01, 0x14, 0x67, 0x00, 0x11, 0x00, 0x00},
       "\x02"
       "0201146700110000"
       "71"
       "\x03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.wire, Wire(c.frame));
    EXPECT_EQ(2 * c.frame.size() + 4, c.wire.size());
    uint8_t decoded[kSspMaxFrameBytes];
    // The text between STX and ETX includes the checksum digits, which decode past the frame, so
    // only the frame bytes are compared.
    EXPECT_EQ(0, DecodeHexFrame(c.wire.data() + 1, c.wire.size() - 2, decoded, sizeof(decoded)));
    EXPECT_EQ(0, std::memcmp(decoded, c.frame.data(), c.frame.size()));
  }
  uint8_t out[4];
  // Empty text decodes to no bytes and succeeds.
  EXPECT_EQ(0, DecodeHexFrame("", 0, out, sizeof(out)));
  EXPECT_EQ(-1, DecodeHexFrame("0a", 2, out, sizeof(out))) << "lower-case digit";
  EXPECT_EQ(-1, DecodeHexFrame("02001467001100050", 17, out, sizeof(out))) << "odd count";
  EXPECT_EQ(-1, DecodeHexFrame("0G", 2, out, sizeof(out))) << "not a digit";
  // Ten digits give five bytes, one more than out holds.
  EXPECT_EQ(-1, DecodeHexFrame("0102030405", 10, out, sizeof(out))) << "longer than out";
  char small[8];
  const uint8_t frame[3] = {1, 2, 3};
  // Three bytes need 10 characters, two more than small holds.
  EXPECT_EQ(0u, EncodeFrame(frame, sizeof(frame), small, sizeof(small))) << "does not fit";
}

TEST(SspFrame, OperationTable) {
  EXPECT_STREQ("PD_OP_ES_Cmd", FindOperation(5223).name);
  EXPECT_STREQ("PD_OP_Controller_SetHardwareVersion", FindOperation(1134).name)
      << "a code listed twice gives its first row";
  // An unknown code gives a row with code 0 and the generic name instead of failing.
  EXPECT_EQ(0, FindOperation(4242).code);
  EXPECT_STREQ("Unknown operation/Notification", FindOperation(4242).name);
}

class SspReceiverTest : public testing::Test {
 protected:
  void Feed(const std::string& bytes) {
    // The bytes go in one at a time, as the receiver would get them from the line.
    for (char c : bytes) ssp_.HandleByte(static_cast<uint8_t>(c));
  }

  wxSerialPort port_;  // never opens: the engine reads nothing and writes nowhere
  SspProtocol ssp_{port_, nullptr};
};

TEST_F(SspReceiverTest, WhatTheReceiverTakesAndDrops) {
  const std::string good = Wire(VersionAnswer(0));
  // The hex digits and checksum without STX and ETX; the altered frames below are built from it.
  const std::string body = good.substr(1, good.size() - 2);
  std::string lower = body;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string badSum = body;
  // Flips the last checksum digit between '0' and '1', so the checksum differs whatever it was.
  badSum[badSum.size() - 1] = badSum.back() == '0' ? '1' : '0';
  struct Case {
    const char* legend;
    std::string bytes;
    bool answered;
  };
  // A case is answered only if the receiver takes the frame. Noise, a restart, a NACK or an
  // overlong frame before the good one must not stop it.
  const Case cases[] = {
      {"a clean frame", good, true},
      {"garbage before STX", "xy\r\n" + good, true},
      {"0x01 starts a frame too", "\x01" + body + "\x03", true},
      {"ESC inside", "\x02" + body.substr(0, 5) + "\x1B" + body.substr(5) + "\x03", true},
      {"a second STX restarts",
       "\x02"
       "0101" +
           good,
       true},
      {"a NACK first", Wire({1, FT_NACK}) + good, true},
      {"lower-case digits", "\x02" + lower + "\x03", false},
      {"an odd digit count", "\x02" + body.substr(1) + "\x03", false},
      {"a bad checksum", "\x02" + badSum + "\x03", false},
      {"a frame shorter than its header", Wire({1, FT_Response, 0x04, 0x65, 0x00, 0x01}), false},
      {"256 characters are dropped at ETX", "\x02" + std::string(254, '0') + "00" + "\x03", false},
      {"an overlong frame, then a good one", "\x02" + std::string(257, '0') + "\x03" + good, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // A fresh engine: its first request has sequence 1, which the answers carry.
    SspProtocol fresh(port_, nullptr);
    ASSERT_EQ(1, fresh.SendFrame(1, PD_OP_Controller_ProtocolVersion, FT_Request, nullptr, 0));
    for (char b : c.bytes) fresh.HandleByte(static_cast<uint8_t>(b));
    // An answered request leaves the pending set, and its value lands in InfoText.
    EXPECT_EQ(c.answered, !fresh.IsPending(1));
    EXPECT_EQ(c.answered ? "Info: 1 ProtocolVersion= 42\n" : "", fresh.InfoText());
  }
}

TEST_F(SspReceiverTest, RefusalIsAFailureAndTimeOutEndsTheWait) {
  const int sequence = ssp_.SendFrame(1, PD_OP_Controller_ProtocolVersion, FT_Request, nullptr, 0);
  ASSERT_EQ(1, sequence);
  // Status 1 in the answer makes it a refusal.
  Feed(Wire(VersionAnswer(1)));
  EXPECT_FALSE(ssp_.IsPending(sequence));
  EXPECT_EQ(1u, ssp_.FailedCount());
  // WaitResponse reports the refusal already received and empties the failure count.
  EXPECT_EQ(kSspUnitRefused, ssp_.WaitResponse(1000, sequence));
  EXPECT_EQ(0u, ssp_.FailedCount()) << "printed and cleared";

  constexpr int kShortWaitMs = 50;
  const auto start = std::chrono::steady_clock::now();
  const int next = ssp_.SendFrame(1, PD_OP_ES_DisconnectAll, FT_Request, nullptr, 0);
  // The port is closed, so no answer comes: the full wait passes, and the time-out counts as one
  // failure.
  EXPECT_EQ(kSspTimeout, ssp_.WaitResponse(kShortWaitMs, next));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kShortWaitMs));
  EXPECT_EQ(1u, ssp_.FailedCount());
  const int again = ssp_.SendFrame(0, PD_OP_Controller_Enumerate, FT_Request, nullptr, 0);
  // WaitAnswered has its own time-out code, distinct from the one WaitResponse gives.
  EXPECT_EQ(kSspAnswerTimeout, ssp_.WaitAnswered(kShortWaitMs, again));
}

TEST_F(SspReceiverTest, NotificationsAndReturnedEnumeration) {
  // Power-on and an error code from unit 2; then the enumeration comes back with 3 units.
  Feed(Wire({2, FT_Notification, 0x04, 0x6B, 0, 7, 0x65, 0, 0, 0}));
  Feed(Wire({2, FT_Notification, 0x14, 0x6C, 0, 8, 0x65, 0, 0, 0, 0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(1, ssp_.PowerOnCount());
  EXPECT_EQ(1, ssp_.ErrorCodeCount());
  EXPECT_EQ(0x01020304u, ssp_.LastErrorCode());
  EXPECT_EQ(2, ssp_.ErrorUnit());
  const uint8_t start = 0;
  const int sequence = ssp_.SendFrame(0, PD_OP_Controller_Enumerate, FT_Request, &start, 1);
  // The enumeration comes back as a request frame to unit 0. It carries the request's own
  // sequence, high byte first, and a last byte of 3 as the unit count.
  Feed(Wire({0, FT_Request, 0x04, 0x64, static_cast<uint8_t>(sequence >> 8),
             static_cast<uint8_t>(sequence), 3}));
  EXPECT_EQ(0, ssp_.WaitAnswered(1000, sequence));
  EXPECT_EQ(3, ssp_.EnumerateAnswer());
}

TEST_F(SspReceiverTest, FrameTooLongToSendIsNotSent) {
  // A payload as long as the whole frame limit leaves no room for the header, so the frame is
  // refused, and nothing is sent or left pending.
  const std::vector<uint8_t> payload(kSspMaxFrameBytes, 0);
  EXPECT_EQ(kSspNotSent,
            ssp_.SendFrame(1, PD_OP_ES_Select, FT_Request, payload.data(), payload.size()));
  EXPECT_EQ(0u, ssp_.PendingCount());
}

}  // namespace
