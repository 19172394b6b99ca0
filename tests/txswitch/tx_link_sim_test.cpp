// The transmitter link against the simulated controller: frames of every message type, the
// checks of each reply, the sequence and acknowledge rules across lost and broken replies,
// protocol versions 4 and 5, status bits turned into exceptions through the link, and the
// retry counts of the operations. The controller checks every request it receives; its
// violation list stays empty on every good path.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/exception.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"
#include "sim/sim_tx_controller.h"
#include "tx_link_fixture.h"
#include "txswitch/tx_protocol.h"
#include "txswitch/tx_spi.h"

namespace {

using Fault = SimTxController::ReplyFault;

TEST_F(TxLinkTest, EveryMessageTypeTravelsAsACheckedFrame) {
  // The first exchange after start moves 88 bytes and is not checked for type or ack.
  ASSERT_TRUE(link().IsOpen());
  EXPECT_EQ(0, link().SendNull());

  struct Row {
    const char* legend;
    std::function<int(TxSpi&)> send;
    int type;
    int length;
    std::vector<uint8_t> payload;
  };
  const auto f32 = [](float v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    return std::vector<uint8_t>(b, b + 4);
  };
  const auto cat = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const std::vector<uint8_t> one{1, 0, 0, 0}, zero{0, 0, 0, 0}, two{2, 0, 0, 0};
  const Row rows[] = {
      {"M_INIT", [](TxSpi& l) { return l.SendInit(); }, M_INIT, 8, {}},
      {"M_SET_LIMIT", [](TxSpi& l) { return l.SetLimit(2, 0, 250); }, M_SET_LIMIT, 20,
       cat({two, f32(0), f32(250)})},
      {"M_REQ_LIMIT",
       [](TxSpi& l) {
         float a, b;
         return l.RequestLimit(0, 1, a, b);
       },
       M_REQ_LIMIT, 16, cat({zero, one})},
      {"M_SETPOLARITY negative", [](TxSpi& l) { return l.SetPolarity(-1, 1); }, M_SETPOLARITY, 16,
       cat({one, one})},
      {"M_SETPOLARITY positive", [](TxSpi& l) { return l.SetPolarity(1, 1); }, M_SETPOLARITY, 16,
       cat({zero, one})},
      {"M_ON off", [](TxSpi& l) { return l.SetOn(false, 1); }, M_ON, 16, cat({zero, one})},
      {"M_REQ_VALUE",
       [](TxSpi& l) {
         uint32_t r;
         float v;
         return l.RequestValue(13, r, v);
       },
       M_REQ_VALUE,
       12,
       {13, 0, 0, 0}},
      {"M_REQ_READY", [](TxSpi& l) { return l.RequestReady() ? 0 : -1; }, M_REQ_READY, 8, {}},
      {"M_REQ_FAULTS",
       [](TxSpi& l) { return static_cast<int>(l.RequestFaults() & 0); },
       M_REQ_FAULTS,
       8,
       {}},
      {"M_REQ_STATUS",
       [](TxSpi& l) {
         l.RequestStatus(true);
         return 0;
       },
       M_REQ_STATUS,
       8,
       {}},
      {"M_REQ_SNAPSHOT",
       [](TxSpi& l) {
         l.RequestSnapshot(7, true);
         return 0;
       },
       M_REQ_SNAPSHOT,
       12,
       {7, 0, 0, 0}},
      {"M_REQ_INFO",
       [](TxSpi& l) {
         uint8_t b[88];
         return l.RequestInfo(b);
       },
       M_REQ_INFO,
       8,
       {}},
      {"M_AUTO_SETUP", [](TxSpi& l) { return l.AutoSetup(0.0f); }, M_AUTO_SETUP, 12, f32(0)},
      {"M_STANDBY", [](TxSpi& l) { return l.Standby(); }, M_STANDBY, 8, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.legend);
    tx().ClearRequests();
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, row.send(link()));
    testing::internal::GetCapturedStderr();
    const auto requests = tx().Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(row.type, requests.front().type);
    EXPECT_EQ(row.length, requests.front().length);
    EXPECT_EQ(row.payload, requests.front().payload);
    EXPECT_EQ(5, requests.front().version);
    // Data and confirmations arrive with the following M_NULL; plain commands go alone.
    const bool plain = row.type == M_SETPOLARITY || row.type == M_ON;
    EXPECT_EQ(plain ? row.type : M_NULL, requests.back().type);
    EXPECT_EQ(plain ? 1u : 2u, requests.size());
    EXPECT_EQ(0, link().ErrorCount());
  }
  ExpectNoViolations();
  EXPECT_EQ(0, tx().AckMismatches());
}

TEST_F(TxLinkTest, BrokenRepliesGiveTheirFlags) {
  struct Row {
    const char* legend;
    Fault kind;
    int flags;
  };
  const Row rows[] = {
      {"bad checksum", Fault::kChecksum, kTxChecksumBad},
      {"short transfer", Fault::kShort, kTxIoctlError},
      {"reply of the wrong type", Fault::kType, kTxMessageTypeError},
      {"wrong acknowledged id", Fault::kAck, kTxMissingAck},
      {"length byte off its type: reported, not failed", Fault::kLength, 0},
  };
  testing::internal::CaptureStderr();
  link().SendNull();  // the start-up exchange
  for (const Row& row : rows) {
    SCOPED_TRACE(row.legend);
    ASSERT_EQ(0, link().SendNull());  // a checked exchange before the broken one
    tx().CorruptNextReplies(1, row.kind);
    testing::internal::CaptureStdout();
    EXPECT_EQ(row.flags, link().SendNull());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(row.kind == Fault::kChecksum, out == "**** Assign unknown tx compleated id=0\n");
    // After a failure nothing is expected of the next reply and the request acknowledges 0.
    EXPECT_EQ(0, link().SendNull());
    if (row.flags != 0) {
      EXPECT_EQ(0, tx().Requests().back().ack);
    }
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("**** Wrong receive size Expect 8 != 4\n"));
  EXPECT_NE(std::string::npos, err.find("TXSPI:IN  <-- "));
  EXPECT_NE(std::string::npos, err.find("*Checksum bad*"));
  ExpectNoViolations();
}

TEST_F(TxLinkTest, SequenceAndAcknowledgeAcrossALostReply) {
  testing::internal::CaptureStderr();
  link().SendNull();
  // Ids run 1..255 and wrap to 1; the controller checks each is the previous plus one.
  for (int i = 0; i < 260; ++i) ASSERT_EQ(0, link().SendNull());
  auto requests = tx().Requests();
  ASSERT_EQ(261u, requests.size());
  EXPECT_EQ(1, requests.front().sequenceId);
  EXPECT_EQ(255, requests[254].sequenceId);
  EXPECT_EQ(1, requests[255].sequenceId);
  ExpectNoViolations();

  // A transfer that never reaches the controller: its exchange fails on the missing ack.
  tx().DropTransfers(1);
  EXPECT_EQ(kTxMissingAck | kTxMessageTypeError, link().SendNull());
  EXPECT_EQ(0, link().AckId());
  EXPECT_EQ(88, link().Pending().expectedSize);
  // The next exchange is checked for nothing and brings the controller's last reply again.
  EXPECT_EQ(0, link().SendNull());
  EXPECT_EQ(0, link().SendNull());
  requests = tx().Requests();
  EXPECT_EQ(0, requests[requests.size() - 2].ack);
  EXPECT_NE(0, requests.back().ack);
  testing::internal::GetCapturedStderr();
  ExpectNoViolations();
  EXPECT_EQ(0, tx().AckMismatches());
}

TEST_F(TxLinkTest, MinimumDelaysBetweenExchanges) {
  // Lower bounds only: a loaded machine may make every pause longer, never shorter.
  testing::internal::CaptureStderr();
  link().SendNull();
  link().SendInit();
  for (int i = 0; i < 3; ++i) link().SendNull();
  link().SetFastMode(true);
  for (int i = 0; i < 3; ++i) link().SendNull();
  testing::internal::GetCapturedStderr();
  const auto requests = tx().Requests();
  ASSERT_EQ(9u, requests.size());
  const auto gapUs = [&](size_t i) {
    return std::chrono::duration_cast<std::chrono::microseconds>(requests[i].time -
                                                                 requests[i - 1].time)
        .count();
  };
  EXPECT_GE(gapUs(2), 175000);  // after M_INIT
  for (size_t i = 3; i <= 6; ++i) EXPECT_GE(gapUs(i), 4000) << i;
  for (size_t i = 7; i <= 8; ++i) EXPECT_GE(gapUs(i), 200) << i;
  ExpectNoViolations();
}

TEST_F(TxLinkTest, ARequestAboveTheTableExpectsNothingInParticular) {
  testing::internal::CaptureStderr();
  link().SendNull();
  link().Transfer(41, 8, 8);
  EXPECT_EQ(0, link().Pending().expectedType);
  EXPECT_EQ(88, link().Pending().expectedSize);
  // The controller acknowledges it with an M_NULL and reports the unhandled command.
  EXPECT_EQ(0, link().SendNull());
  testing::internal::GetCapturedStderr();
  EXPECT_NE(0u, tx().StatusWord() & 0x10000);
  const auto violations = tx().Violations();
  ASSERT_EQ(1u, violations.size()) << violations.back() << " / " << violations.front();
  EXPECT_NE(std::string::npos, violations[0].find("unknown type"));
}

TEST_F(TxLinkTest, ProtocolVersionsFourAndFive) {
  testing::internal::CaptureStderr();
  tx().SetGeneration(4);
  uint8_t info[kTxInfoBytes];
  EXPECT_EQ(0, link().RequestInfo(info));
  EXPECT_EQ(4, TxSelectedProtocol()->version);
  EXPECT_EQ(950, link().SoftwareNumber());
  EXPECT_FALSE(link().FastMode());
  EXPECT_EQ("TX250/C/0001", link().ProductText());
  EXPECT_EQ("4.2(950)", link().SoftwareText());
  link().SendNull();
  EXPECT_EQ(4, tx().Requests().back().version);  // the master follows the controller

  // A version-4 controller reports no contact in 0x10000 and a working point in bit 24.
  tx().SetLoadResistance(std::numeric_limits<double>::infinity());
  EXPECT_EQ(0, link().AutoSetup(0.0f));
  EXPECT_TRUE(link().WaitForAutoSetup());
  EXPECT_FALSE(link().IsWorkingPointValid());
  EXPECT_EQ(TxProtocolV4().noContactMask, link().StatusWord() & TxProtocolV4().noContactMask);
  tx().SetLoadResistance(1000);
  EXPECT_EQ(0, link().AutoSetup(0.0f));
  EXPECT_TRUE(link().WaitForAutoSetup());
  EXPECT_TRUE(link().IsWorkingPointValid());

  // Generation 5 with a software number of 995 or more: version 5 and fast mode.
  tx().SetGeneration(5);
  EXPECT_EQ(0, link().RequestInfo(info));
  EXPECT_EQ(5, TxSelectedProtocol()->version);
  EXPECT_EQ(997, link().SoftwareNumber());
  EXPECT_TRUE(link().FastMode());
  EXPECT_EQ("5.1.0", link().SoftwareText());
  link().SendNull();
  EXPECT_EQ(5, tx().Requests().back().version);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("TxSpi: Detected protocol version 4\n"));
  EXPECT_NE(std::string::npos, err.find("SW:4.2(950)\n"));
  ExpectNoViolations();
}

TEST_F(TxLinkTest, SoftwareNumberChoosesFastMode) {
  struct Row {
    const char* number;
    int read;
    bool fast;
  };
  const Row rows[] = {
      {"995", 995, true}, {"994", 994, false}, {"V99", 0, false}, {"996abc", 996, true}};
  testing::internal::CaptureStderr();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    tx().SetSoftwareNumber(row.number);
    uint8_t info[kTxInfoBytes];
    EXPECT_EQ(0, link().RequestInfo(info));
    EXPECT_EQ(row.read, link().SoftwareNumber());
    EXPECT_EQ(row.fast, link().FastMode());
  }
  tx().SetSoftwareVersion("V1");
  tx().SetSoftwareNumber("995");
  uint8_t info[kTxInfoBytes];
  link().RequestInfo(info);
  EXPECT_EQ("V1(995)", link().SoftwareText());
  testing::internal::GetCapturedStderr();
  ExpectNoViolations();
}

}  // namespace

namespace {

// Frames written by hand straight onto the port, as a faulty master would send them.
std::vector<uint8_t> Frame(int type, int id, int length, int version = 5) {
  std::vector<uint8_t> f(static_cast<size_t>(std::max(length, 8)), 0);
  f[0] = static_cast<uint8_t>(type);
  f[1] = static_cast<uint8_t>(id);
  f[2] = static_cast<uint8_t>(version);
  f[3] = static_cast<uint8_t>(length);
  const uint16_t sum = TxChecksum(f.data(), length);
  f[6] = static_cast<uint8_t>(sum);
  f[7] = static_cast<uint8_t>(sum >> 8);
  return f;
}

TEST_F(TxLinkTest, ControllerRecordsEveryMalformedRequest) {
  DeviceError error;
  std::unique_ptr<SpiPort> port = GetDeviceProvider().OpenSpiPort(kSimTxDevicePath, &error);
  ASSERT_TRUE(port);
  std::vector<uint8_t> rx(88);
  const auto send = [&](std::vector<uint8_t> frame, size_t transfer) {
    frame.resize(std::max(frame.size(), transfer), 0);
    SpiSegment segment;
    segment.tx = frame.data();
    segment.rx = rx.data();
    segment.length = transfer;
    return port->Transfer({segment});
  };
  struct Row {
    const char* legend;
    std::vector<uint8_t> frame;
    size_t transfer;
    const char* violation;  // null: none
  };
  std::vector<uint8_t> badSum = Frame(M_NULL, 2, 8);
  badSum[6] ^= 1;
  std::vector<uint8_t> tail = Frame(M_NULL, 8, 8);
  tail.resize(12, 0);
  tail[10] = 0x33;
  const Row rows[] = {
      {"a good M_NULL", Frame(M_NULL, 1, 8), 8, nullptr},
      {"bad checksum", badSum, 8, "checksum"},
      {"a frame shorter than its header", Frame(M_NULL, 3, 8), 5, "shorter than a header"},
      {"length byte above the transfer", Frame(M_NULL, 4, 16), 12, "length byte 16"},
      {"M_ON of the wrong length", Frame(M_ON, 5, 8), 8, "length 8 instead of 16"},
      {"a type above 40", Frame(41, 6, 8), 8, "unknown type"},
      {"a sequence id skipped", Frame(M_NULL, 9, 8), 8, "sequence id after 6"},
      {"bytes past the frame not cleared", tail, 12, "past the frame is not 0"},
      {"protocol version 3", Frame(M_NULL, 10, 8, 3), 8, "protocol version 3"},
  };
  size_t seen = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.legend);
    EXPECT_EQ(static_cast<int>(row.transfer), send(row.frame, row.transfer));
    const auto violations = tx().Violations();
    if (!row.violation) {
      EXPECT_EQ(seen, violations.size());
    } else {
      ASSERT_LT(seen, violations.size());
      bool found = false;
      for (size_t i = seen; i < violations.size(); ++i) {
        found = found || violations[i].find(row.violation) != std::string::npos;
      }
      EXPECT_TRUE(found) << violations.back();
    }
    seen = violations.size();
  }
  // A refused request is answered by an M_NULL without acknowledgement, and the controller
  // reports the unhandled command.
  send(badSum, 8);
  send(Frame(M_NULL, 12, 8), 8);
  EXPECT_EQ(M_NULL, rx[0]);
  EXPECT_EQ(0, rx[4]);
  EXPECT_NE(0u, tx().StatusWord() & 0x10000);
}

}  // namespace
