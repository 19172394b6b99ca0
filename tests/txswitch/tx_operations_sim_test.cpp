// The link's operations against the simulated controller: status bits of both generations
// turned into exceptions, the retry counts of confirmed, asked and set-up operations, the
// waits after a set-up and a mode change, initialisation, restart and the boot loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/exception.h"
#include "sim/sim_device_provider.h"
#include "tx_exception_class.h"
#include "tx_link_fixture.h"

namespace {

using Fault = SimTxController::ReplyFault;
using When = SimTxController::FaultWhen;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class TxOperationsTest : public TxLinkTest {
 protected:
  void SetUp() override {
    TxLinkTest::SetUp();
    testing::internal::CaptureStderr();
    link().SendNull();  // the start-up exchange
  }
  void TearDown() override {
    testing::internal::GetCapturedStderr();
    TxLinkTest::TearDown();
  }
  int Executed(int type) { return tx().Seen(type); }
};

TEST_F(TxOperationsTest, StatusBitsBecomeTheirExceptions) {
  struct Row {
    const char* legend;
    int generation;
    std::function<void(SimTxController&)> cause;
    bool setupFirst;
    bool checkNotRegulating;
    const char* type;  // null: nothing thrown
  };
  const double open = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {"emergency", 5, [](SimTxController& c) { c.SetEmergency(true); }, false, false,
       "EmergencyStop"},
      {"internal 12 V", 5, [](SimTxController& c) { c.InjectFault(0x80, When::kNow); }, false,
       false, "InternalSensorError"},
      {"overheat", 5, [](SimTxController& c) { c.InjectFault(0x10, When::kNow); }, false, false,
       "Overheat"},
      {"no DC/DC", 5, [](SimTxController& c) { c.InjectFault(0x4, When::kNow); }, false, false,
       "PowerSourceLow"},
      {"low battery", 5, [](SimTxController& c) { c.SetCommonBatteryVolts(11.0); }, false, false,
       "PowerSourceLowCapacity"},
      {"open circuit out of range", 5, [&](SimTxController& c) { c.SetLoadResistance(open); }, true,
       false, "NoContact"},
      {"not regulating, checked", 5,
       [&](SimTxController& c) {
         c.SetLoadResistance(open);
         c.SetNoContactBehaviour(SimTxController::NoContactBehaviour::kNotRegulating);
       },
       true, true, "NotStableTransmission"},
      {"not regulating, unchecked", 5,
       [&](SimTxController& c) {
         c.SetLoadResistance(open);
         c.SetNoContactBehaviour(SimTxController::NoContactBehaviour::kNotRegulating);
       },
       true, false, nullptr},
      {"power loss at set-up", 5,
       [](SimTxController& c) { c.InjectFault(0x40, When::kAtNextSetup); }, true, false,
       "HighPowerLoss"},
      {"version 4 emergency", 4, [](SimTxController& c) { c.SetEmergency(true); }, false, false,
       "EmergencyStop"},
      {"version 4 no contact is no exception", 4,
       [&](SimTxController& c) { c.SetLoadResistance(open); }, true, false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.legend);
    tx().PowerCycle();
    tx().ClearInjectedFaults();
    tx().SetEmergency(false);
    tx().SetCommonBatteryVolts(12.6);
    tx().SetLoadResistance(1000);
    tx().SetNoContactBehaviour(SimTxController::NoContactBehaviour::kOutOfRange);
    tx().SetGeneration(row.generation);
    link().SetCheckNotRegulating(row.checkNotRegulating);
    row.cause(tx());
    if (row.setupFirst) {
      link().AutoSetup(0.0f);
      link().WaitForAutoSetup();
    }
    link().RequestStatus(false);
    ASSERT_EQ(row.generation, TxSelectedProtocol()->version);
    testing::internal::CaptureStdout();
    try {
      link().CheckFaults(link().StatusWord(), true, "board.cpp", 42);
      EXPECT_EQ(nullptr, row.type) << "nothing thrown for " << std::hex << link().StatusWord();
    } catch (const Exception&) {
      ASSERT_NE(nullptr, row.type);
      EXPECT_EQ(row.type, ClassOf(std::current_exception()));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(row.type ? "Exception guard FILE: board.cpp LINE:42\n" : "", out);
  }
  // The not-regulating open circuit has measured nothing: no contact by the load estimate.
  ExpectNoViolations();
}

TEST_F(TxOperationsTest, NoContactByTheLoadEstimate) {
  tx().SetLoadResistance(std::numeric_limits<double>::infinity());
  tx().SetNoContactBehaviour(SimTxController::NoContactBehaviour::kNotRegulating);
  link().AutoSetup(0.0f);
  EXPECT_TRUE(link().WaitForAutoSetup());
  link().RequestStatus(true);
  EXPECT_EQ(0.0f, link().EstimatedLoad());
  EXPECT_TRUE(link().IsNoContact());
  EXPECT_FALSE(link().IsWorkingPointValid());
  tx().SetLoadResistance(1000);
  link().AutoSetup(0.0f);
  EXPECT_TRUE(link().WaitForAutoSetup());
  link().RequestStatus(false);
  EXPECT_FALSE(link().IsNoContact());
  EXPECT_TRUE(link().IsWorkingPointValid());
  EXPECT_FLOAT_EQ(1000.0f, link().EstimatedLoad());
  ExpectNoViolations();
}

// The check between the ready questions may abandon the wait for a set-up that has not ended
// (a stopped run): the wait ends with its exception at once, and the link goes on with the
// next exchange, which switches the output off and puts the controller into standby.
TEST_F(TxOperationsTest, AnAbandonedSetupWaitLeavesTheLinkWorking) {
  struct Abandoned {};
  tx().SetSetupTime(std::chrono::hours(1));
  link().AutoSetup(0.0f);
  int polls = 0;
  const auto check = [&polls] {
    if (++polls == 2) throw Abandoned();
  };
  EXPECT_THROW(link().WaitForAutoSetup(check), Abandoned);
  EXPECT_EQ(2, polls);
  EXPECT_EQ(0, link().SetOffConfirmed(1));
  EXPECT_EQ(0, link().Standby());
  EXPECT_FALSE(tx().IsOn());
  ExpectNoViolations();
}

// Set-ups that find no stable working point: a counted number, then good ones again; or
// every one. Checked, each failed one is an unstable transmission, not a missing contact.
TEST_F(TxOperationsTest, FailedSetupsAreUnstableTransmissions) {
  link().SetCheckNotRegulating(true);
  const struct {
    const char* legend;
    int times;
    std::vector<bool> stable;  // per set-up in turn
  } cases[] = {
      {"one", 1, {false, true, true}},
      {"every one", -1, {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    tx().FailSetups(c.times);
    for (size_t i = 0; i < c.stable.size(); ++i) {
      SCOPED_TRACE(i);
      link().AutoSetup(0.0f);
      EXPECT_TRUE(link().WaitForAutoSetup());
      link().RequestStatus(false);
      EXPECT_EQ(c.stable[i], link().IsWorkingPointValid());
      EXPECT_FALSE(link().IsNoContact());
      EXPECT_FLOAT_EQ(1000.0f, link().EstimatedLoad());
      testing::internal::CaptureStdout();
      const char* thrown = nullptr;
      try {
        link().CheckFaults(link().StatusWord(), true, "board.cpp", 42);
      } catch (const Exception&) {
        thrown = "thrown";
        EXPECT_EQ("NotStableTransmission", ClassOf(std::current_exception()));
      }
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(c.stable[i], thrown == nullptr);
    }
  }
  tx().FailSetups(0);
  ExpectNoViolations();
}

TEST_F(TxOperationsTest, RetryCounts) {
  // Ready question: every reply broken, ten attempts, then false; the message is printed while
  // the error count is 10 or less.
  link().RequestReady();
  const uint32_t before = link().StatusWord();
  tx().CorruptNextReplies(1000, Fault::kChecksum);
  testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  const int readyBefore = Executed(M_REQ_READY);
  EXPECT_FALSE(link().RequestReady());
  EXPECT_EQ(10, Executed(M_REQ_READY) - readyBefore);
  EXPECT_EQ(before, link().StatusWord());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(1u, Count(err, "**** TXSPI: Communication retries fails\n"));
  // Failed exchanges in a row: only the first ten print their history.
  EXPECT_EQ(10u, Count(err, "------TXSPI ERROR ----- request id:"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(link().RequestReady());
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(0u, Count(err, "Communication retries fails"));
  EXPECT_EQ(0u, Count(err, "------TXSPI ERROR"));
  EXPECT_NE(0u, Count(err, "**** Checksum error\n"));
  testing::internal::CaptureStderr();

  // A reply of another type never answers the ready question.
  tx().CorruptNextReplies(1000, Fault::kType);
  EXPECT_FALSE(link().RequestReady());
  EXPECT_EQ(before, link().StatusWord());

  // Set-up: four attempts.
  const int setups = Executed(M_AUTO_SETUP);
  tx().CorruptNextReplies(1000, Fault::kChecksum);
  EXPECT_NE(0, link().AutoSetup(0.0f));
  EXPECT_EQ(4, Executed(M_AUTO_SETUP) - setups);

  // Confirmed command: ten attempts.
  const int limits = Executed(M_SET_LIMIT);
  EXPECT_NE(0, link().SetLimit(1, 0, 600));
  EXPECT_EQ(10, Executed(M_SET_LIMIT) - limits);

  // The status question gives up silently and keeps what it had.
  tx().CorruptNextReplies(0, Fault::kChecksum);
  link().SendNull();
  link().RequestStatus(false);
  const auto frame = link().StatusFrame();
  ASSERT_EQ(M_STATUS, frame[0]);
  tx().CorruptNextReplies(1000, Fault::kChecksum);
  link().RequestStatus(false);
  EXPECT_EQ(frame, link().StatusFrame());
  tx().CorruptNextReplies(0, Fault::kChecksum);
  ExpectNoViolations();
}

TEST_F(TxOperationsTest, ConfirmedCommandRepeatsItselfWhenItsAcknowledgementIsLost) {
  tx().ClearRequests();
  tx().CorruptNextReplies(1, Fault::kChecksum, 1);  // the M_NULL that brings the ack
  EXPECT_EQ(0, link().SetLimit(1, 0, 600));
  const auto requests = tx().Requests();
  ASSERT_EQ(4u, requests.size());
  EXPECT_EQ(M_SET_LIMIT, requests[0].type);
  EXPECT_EQ(M_NULL, requests[1].type);
  EXPECT_EQ(M_SET_LIMIT, requests[2].type);
  EXPECT_EQ(requests[0].payload, requests[2].payload);  // restored from the copy
  EXPECT_EQ(0, requests[2].ack);                        // after the failed exchange
  EXPECT_EQ(M_NULL, requests[3].type);
  EXPECT_TRUE(tx().GetLimit(1).set);
  EXPECT_EQ(600.0f, tx().GetLimit(1).high);
  ExpectNoViolations();
}

TEST_F(TxOperationsTest, InformationThatNeverArrivesLeavesTheIdentityUnknown) {
  tx().CorruptNextReplies(1000, Fault::kChecksum);
  uint8_t info[kTxInfoBytes];
  std::fill(std::begin(info), std::end(info), 0x41);
  EXPECT_NE(0, link().RequestInfo(info));
  EXPECT_EQ(10, Executed(M_REQ_INFO));
  EXPECT_EQ(-1, link().SoftwareNumber());
  EXPECT_FALSE(link().FastMode());
  EXPECT_EQ("//", link().ProductText());
  EXPECT_EQ(0, info[20]);
  ExpectNoViolations();
}

TEST_F(TxOperationsTest, SetUpTransmitAndSwitch) {
  const std::pair<int, std::pair<float, float>> limits[] = {{0, {0.001f, 0.2f}},  {1, {0, 600}},
                                                            {2, {0, 250}},        {4, {10, 25}},
                                                            {5, {1.0001f, 1.2f}}, {6, {0.6f, 0}}};
  float low = 0, high = 0;
  EXPECT_EQ(0, link().RequestLimit(0, 1, low, high));
  EXPECT_FLOAT_EQ(0.0005f, low);
  EXPECT_FLOAT_EQ(2.5f, high);
  for (const auto& l : limits) {
    SCOPED_TRACE(l.first);
    EXPECT_EQ(0, link().SetLimit(l.first, l.second.first, l.second.second));
    EXPECT_EQ(l.second.first, tx().GetLimit(l.first).low);
    EXPECT_EQ(l.second.second, tx().GetLimit(l.first).high);
  }
  EXPECT_EQ(0, link().AutoSetup(0.0f));
  EXPECT_TRUE(link().WaitForAutoSetup());
  EXPECT_TRUE(link().IsWorkingPointValid());
  EXPECT_TRUE(tx().IsOn());
  EXPECT_EQ(0, link().SetOn(false, 1));
  EXPECT_FALSE(tx().IsOn());
  EXPECT_EQ(0, link().SetPolarity(-1, 1));
  EXPECT_EQ(-1, tx().Polarity());
  EXPECT_EQ(0, link().SetOn(true, 1));
  EXPECT_TRUE(tx().IsOn());
  link().RequestStatus(true);
  EXPECT_NE(0u, link().StatusWord() & kTxWorkingPointValid);
  // 1000 Ω within 0.2 A, 600 V and 250 W: the current limit holds.
  float current = 0;
  std::memcpy(&current, link().StatusFrame().data() + 8 + 4, sizeof current);  // cg_current
  EXPECT_FLOAT_EQ(0.2f, current);
  EXPECT_FLOAT_EQ(1000.0f, link().EstimatedLoad());
  uint32_t raw = 9;
  float value = 0;
  EXPECT_EQ(0, link().RequestValue(13, raw, value));
  EXPECT_EQ(0u, raw);  // emergency stop released
  tx().SetEmergency(true);
  EXPECT_EQ(0, link().RequestValue(13, raw, value));
  EXPECT_EQ(1u, raw);
  tx().SetEmergency(false);
  testing::internal::CaptureStdout();
  link().DumpValueChannels();
  const std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, dump.find("V5_CHANNEL_DIGIO_PIOB=0 (0x0)/ 0.000000\n"));
  EXPECT_EQ(19u, Count(dump, "V5_CHANNEL_"));
  // A fault that trips the output as it is switched on.
  EXPECT_EQ(0, link().SetOn(false, 1));
  tx().InjectFault(0x40, When::kDuringOn);
  EXPECT_EQ(0, link().SetOn(true, 1));
  EXPECT_FALSE(tx().IsOn());
  link().RequestReady();
  testing::internal::CaptureStdout();
  try {
    link().CheckFaults(link().StatusWord(), true, "board.cpp", 7);
    ADD_FAILURE() << "no exception";
  } catch (const Exception&) {
    EXPECT_EQ("HighPowerLoss", ClassOf(std::current_exception()));
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(0, link().Standby());
  EXPECT_TRUE(link().WaitForModeChangeDone());
  EXPECT_EQ(SimTxController::Mode::kStandby, tx().GetMode());
  ExpectNoViolations();
}

TEST_F(TxOperationsTest, IdentityBlockWrittenByAConfirmedServiceAction) {
  uint8_t info[kTxInfoBytes];
  ASSERT_EQ(0, link().RequestInfo(info));
  std::memcpy(info + 8, "0042", 5);  // a new serial number
  info[5] = 0x77;                    // byte 5 of the block travels as it is
  EXPECT_EQ(0, link().SetInfo(info, TxIdentityWriteConfirmed{}));
  const auto identity = tx().Identity();
  EXPECT_EQ(0, std::memcmp(identity.data(), info + 8, identity.size()));
  uint8_t again[kTxInfoBytes];
  ASSERT_EQ(0, link().RequestInfo(again));
  EXPECT_EQ("TX250/C/0042", link().ProductText());
  ExpectNoViolations();
}

TEST_F(TxOperationsTest, WaitsEndAtTheirDeadlinesOrAtAFatalFault) {
  tx().SetSetupTime(Ms(2000));  // beyond the shortened 400 ms deadline
  link().AutoSetup(0.0f);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(link().WaitForAutoSetup());
  EXPECT_EQ("*** WaitForAutoSetup: Timeout", testing::internal::GetCapturedStdout());

  tx().SetSetupTime(Ms(200));
  link().AutoSetup(0.0f);
  tx().SetEmergency(true);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(link().WaitForAutoSetup());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, out.find("*** WaitForAutoSetup: FATAL ERROR 0x"));
  tx().SetEmergency(false);

  tx().SetModeChangeTime(Ms(2000));
  link().Standby();
  testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(link().WaitForModeChangeDone());
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("*** WaitForModeChangeDone() Timeout \n"));
  testing::internal::CaptureStderr();
  ExpectNoViolations();
}

TEST_F(TxOperationsTest, InitialisationPutsAnEmergencyIntoStandbyFirst) {
  for (bool emergency : {false, true}) {
    SCOPED_TRACE(emergency ? "emergency button" : "no fault");
    tx().SetEmergency(emergency);
    tx().ClearRequests();
    EXPECT_TRUE(link().EnsureInitialized());
    std::vector<int> types = ExecutedTypes();
    const auto standby = std::find(types.begin(), types.end(), M_STANDBY);
    const auto init = std::find(types.begin(), types.end(), M_INIT);
    ASSERT_NE(types.end(), init);
    EXPECT_EQ(emergency, standby != types.end());
    if (emergency) {
      EXPECT_TRUE(standby < init);
    }
    EXPECT_EQ(M_REQ_FAULTS, types.front());
  }
  tx().SetEmergency(false);
  ExpectNoViolations();
}

// A restart on the way (the controller still changing its mode) leaves the reset pause to the
// caller's wait, which a stop ends: nothing more goes to the controller before that wait.
TEST_F(TxOperationsTest, InitialisationLeavesARestartsPauseToTheCallersWait) {
  tx().SetModeChangeTime(Ms(2000));
  link().Standby();
  tx().ClearRequests();
  struct Stopped {};
  int waits = 0;
  testing::internal::CaptureStdout();
  EXPECT_THROW(link().EnsureInitialized([&] {
    ++waits;
    throw Stopped();
  }),
               Stopped);
  EXPECT_EQ("TxSpi::txrxRestart\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ(1, waits);
  const std::vector<int> types = ExecutedTypes();
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(M_RESET, types.back()) << "no exchange after the reset";
  tx().SetModeChangeTime(SimTxController::kDefaultModeChangeTime);
}

TEST_F(TxOperationsTest, RestartAndBootLoader) {
  testing::internal::CaptureStdout();
  link().txrxRestart();
  EXPECT_EQ("TxSpi::txrxRestart\n", testing::internal::GetCapturedStdout());
  EXPECT_TRUE(link().History().empty());
  EXPECT_EQ(M_NULL, link().Pending().expectedType);
  // After the reset pause the controller answers again, from its fresh start.
  EXPECT_EQ(0, link().SendNull());
  EXPECT_EQ(0, link().SendNull());
  EXPECT_EQ(1, Executed(M_RESET));

  EXPECT_EQ(0, link().EnterBootLoadMode());
  EXPECT_NE(0, link().SendNull());
  // Zeros from then on: no question finds its reply.
  EXPECT_FALSE(link().RequestReady());
  EXPECT_EQ(SimTxController::Mode::kBootLoader, tx().GetMode());
  tx().PowerCycle();
  link().SendNull();  // unchecked after the failures
  EXPECT_EQ(0, link().SendNull());
  ExpectNoViolations();
}

TEST_F(TxOperationsTest, FastModeWaitsForTheReadyLine) {
  uint8_t info[kTxInfoBytes];
  ASSERT_EQ(0, link().RequestInfo(info));
  ASSERT_TRUE(link().FastMode());
  testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, link().AutoSetup(0.0f));
  EXPECT_TRUE(link().WaitForAutoSetup());
  EXPECT_TRUE(link().IsWorkingPointValid());
  link().RequestSnapshot(3, true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(0u, Count(err, "spi not ready"));
  EXPECT_NE(std::string::npos, err.find("Snapshot information for record id 3\n"));

  // A line that never comes costs the deadline per exchange and is no error.
  tx().NeverReady();
  testing::internal::CaptureStdout();
  link().SendNull();
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                   "*** WaitMinDelay(0) Timeout tx GetSpiRead\n"));
  tx().NeverReady(false);
  testing::internal::CaptureStderr();
  ExpectNoViolations();
}

}  // namespace
