// The converter driver against the simulated A/D bus: the probe of all fourteen converters,
// configuration written and verified (and a stuck bit caught with its dump), calibration lost
// to the register test and restored by self-calibration, the busy states seen by the
// converter's own status and by the FPGA's summary, and the bus's select-word checks.
#include <gtest/gtest.h>

#include <chrono>

#include <cmath>
#include <memory>
#include <vector>

#include "frontend/adc1256.h"
#include "frontend/fpga_reg.h"
#include "frontend/linear_fit.h"
#include "sim/sim_adc_bus.h"
#include "sim/sim_device_provider.h"
#include "sim_board_fixture.h"

namespace {

class AdcSim : public SimBoardTest {
 protected:
  void SetUp() override {
    SimBoardTest::SetUp();
    Adc1256::ForgetHardwareConfig();
  }
  void TearDown() override {
    channels_.clear();
    Adc1256::ForgetHardwareConfig();
    SimBoardTest::TearDown();
  }

  SimAdcBus& bus() { return sim().AdcBus(); }

  void PowerAllSettled() {
    for (int group = 0; group < SimAdcBus::kGroupCount; ++group) bus().PowerGroupSettled(group);
  }

  // Channels 0 to count-1 on the A/D bus; the version line is dropped.
  void MakeChannels(int count) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < count; ++i) {
      channels_.push_back(std::make_unique<Adc1256>(kAdcBusDevicePath, i));
    }
    testing::internal::GetCapturedStderr();
  }

  // The FPGA loaded at once, its console lines dropped.
  static std::unique_ptr<FPGAReg> LoadedFpga() {
    FPGARegTiming timing;
    timing.afterLoad = std::chrono::milliseconds(0);
    testing::internal::CaptureStderr();
    auto fpga = std::make_unique<FPGAReg>(kFpgaRegisterDevicePath, timing);
    testing::internal::GetCapturedStderr();
    return fpga;
  }

  // One read of the FPGA's busy summary as the register bus would deliver it, its message
  // begun at busTimeUs on the bus clock; the busy bit.
  int ReadSummaryAt(double busTimeUs) {
    SimSpiMessage message;
    message.tx = {static_cast<uint8_t>(0x40 + FPGA_REG_FPGA_STATUS), 0};
    message.segmentLengths = {2};
    message.delaysUs = {0};
    message.speedHz = 800000;
    message.busTimeUs = busTimeUs;
    return board().OnSpiMessage(message).at(1) & kFpgaStatusAdcBusy;
  }

  std::vector<std::unique_ptr<Adc1256>> channels_;
};

TEST_F(AdcSim, AllFourteenConvertersProbePresentOnTheSharedBus) {
  PowerAllSettled();
  MakeChannels(kReceiverChannelCount);
  EXPECT_TRUE(Adc1256::HasDevice());
  EXPECT_EQ(1, bus().Bus().Mode());
  EXPECT_EQ(800000u, bus().Bus().SpeedHz());
  for (auto& adc : channels_) {
    SCOPED_TRACE(adc->GetNumber());
    EXPECT_EQ(0, adc->Probe());
    EXPECT_EQ(kAdcPresent, adc->GetStatus());
  }
  EXPECT_TRUE(bus().Violations().empty());
  // The probe left the test pattern in the calibration registers.
  EXPECT_EQ(0xAA, bus().ConverterRegister(7, 5));
  EXPECT_EQ(0xAF, bus().ConverterRegister(7, 10));
}

TEST_F(AdcSim, AbsentOrUnpoweredConvertersFailTheirProbe) {
  bus().PowerGroupSettled(0);
  bus().SetConverterPresent(2, false);
  MakeChannels(6);
  const int errorsPerProbe = 5 * 6;  // every byte of every pass reads 0xFF
  const struct {
    int channel;
    int errors;
    int status;
  } cases[] = {{0, 0, kAdcPresent},
               {2, errorsPerProbe, kAdcProbeFailed},
               {5, errorsPerProbe, kAdcProbeFailed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(c.errors, channels_[c.channel]->Probe());
    EXPECT_EQ(c.status, channels_[c.channel]->GetStatus());
  }
  EXPECT_TRUE(bus().Violations().empty());
}

TEST_F(AdcSim, ConfigurationFromARangeIsWrittenAndVerified) {
  PowerAllSettled();
  MakeChannels(4);
  Adc1256& adc = *channels_[3];
  adc.SelectRange(0x0200, false, false);
  adc.SetSampleRate(1000);
  adc.ConfigFromRange();
  EXPECT_TRUE(adc.WriteAdcConfig(true));
  EXPECT_EQ(0x01, bus().ConverterRegister(3, ADC_REG_MUX));
  EXPECT_EQ(0x00, bus().ConverterRegister(3, ADC_REG_ADCON));
  EXPECT_EQ(0xA1, bus().ConverterRegister(3, ADC_REG_DRATE));
  EXPECT_EQ(0x02, bus().ConverterRegister(3, ADC_REG_IO));
  // STATUS reads back its ID (3) besides what was written: that still verifies.
  EXPECT_EQ(0x30, bus().ConverterRegister(3, ADC_REG_STATUS) & 0xF0);

  adc.ReadAllRegs();
  EXPECT_EQ(3, adc.GetShadow().id);
  EXPECT_EQ(0xA1, adc.GetShadow().drate);
  EXPECT_DOUBLE_EQ(1000.0, adc.SampleRate());
  EXPECT_DOUBLE_EQ(2.3, adc.SelfCalTime());
  EXPECT_TRUE(adc.WriteAllRegsVerified());
  EXPECT_TRUE(bus().Violations().empty());
}

TEST_F(AdcSim, AStuckRegisterBitFailsVerificationWithItsDump) {
  PowerAllSettled();
  MakeChannels(4);
  Adc1256& adc = *channels_[3];
  bus().SetStuckBit(3, ADC_REG_IO, 1, false);
  adc.SelectRange(0x0200, false, false);
  adc.ConfigFromRange();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(adc.WriteAdcConfig(true));
  EXPECT_EQ(
      "*** Adc1256 CH03 Verify write data error: \n"
      "W:00 01 00 B0 02 \n"
      "R:30 01 00 B0 00 \n"
      "R (all bits):30 01 00 B0 00 \n",
      testing::internal::GetCapturedStderr());

  testing::internal::CaptureStderr();
  EXPECT_FALSE(adc.WriteAllRegsVerified());
  const std::string dump = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, dump.find("***Adc verify write error reg: 4 W:0x02 R: 0x00\n"));
  EXPECT_NE(std::string::npos, dump.find("***Adc verify write error reg: 0 W:0x00 R: 0x30\n"));
  EXPECT_TRUE(bus().Violations().empty());
}

TEST_F(AdcSim, RegisterTestSpoilsTheCalibrationUntilSelfCalibration) {
  PowerAllSettled();
  MakeChannels(1);
  Adc1256& adc = *channels_[0];
  const double volts = 1.0;
  bus().SetInputVoltage(0, 0, volts);
  const double ideal = volts / 5.0 * 8388608.0;

  EXPECT_NEAR(ideal, adc.ReadData(), 2) << "calibrated at power-up";
  ASSERT_EQ(0, adc.Probe());
  EXPECT_GT(std::abs(adc.ReadData() - ideal), 1000) << "the test pattern is the calibration now";
  adc.ReadCalibration();
  EXPECT_EQ(0xACABAA, adc.GetShadow().ofc);
  EXPECT_EQ(0xAFAEAD, adc.GetShadow().fsc);

  adc.SelfCal();
  EXPECT_TRUE(adc.WaitDRDYn(500));
  EXPECT_NEAR(ideal, adc.ReadData(), 2);

  ASSERT_EQ(0, adc.Probe());
  adc.Reset();
  EXPECT_TRUE(adc.WaitDRDYn(500));
  EXPECT_NEAR(ideal, adc.ReadData(), 2) << "a reset calibrates again";
  // A negative input, and one beyond the full scale, which clips.
  bus().SetInputVoltage(0, 0, -2.0);
  EXPECT_NEAR(-2.0 / 5.0 * 8388608.0, adc.ReadData(), 2);
  bus().SetInputVoltage(0, 0, 7.0);
  EXPECT_EQ(8388607, adc.ReadData());
  EXPECT_TRUE(bus().Violations().empty());
}

// Self-calibration at 2.5 samples per second, and how often a short wait is tried against it.
constexpr auto kCalibrationAt2_5Sps = std::chrono::milliseconds(800);
constexpr int kSlowMachineAttempts = 5;

TEST_F(AdcSim, SlowSelfCalibrationTimesOutAShortWaitThenEnds) {
  PowerAllSettled();
  MakeChannels(1);
  Adc1256& adc = *channels_[0];
  adc.SetSampleRate(2.5);  // 800.3 ms of self-calibration: ample for the short wait to miss
  adc.SelectRange(0x0C00, false, false);
  adc.ConfigFromRange();
  ASSERT_TRUE(adc.WriteAdcConfig(true));
  // The short wait polls the bus a hundred times; on a loaded machine that can outlast the
  // calibration itself, and then it shows nothing. Such an attempt is let finish and repeated.
  bool ready = true;
  std::string printed;
  for (int attempt = 0; attempt < kSlowMachineAttempts && ready; ++attempt) {
    adc.SelfCal();
    testing::internal::CaptureStdout();
    const auto begin = std::chrono::steady_clock::now();
    ready = adc.WaitDRDYn(1);
    const auto took = std::chrono::steady_clock::now() - begin;
    printed = testing::internal::GetCapturedStdout();
    if (ready && took < kCalibrationAt2_5Sps) break;  // ready although in time: a real fault
    if (ready) ASSERT_TRUE(adc.WaitDRDYn(5000));
  }
  EXPECT_FALSE(ready);
  EXPECT_EQ("*** WaitDRDYn Timeout status_reg=0x31\n", printed);
  EXPECT_EQ(1, adc.GetShadow().drdy);
  testing::internal::CaptureStdout();
  adc.DumpStatus(stdout);
  const std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos,
            dump.find("ADC STATUS Id: 3 Order:0 Acal:0 Bufen:0 drdy:1  NOT READY\n"));
  EXPECT_NE(std::string::npos, dump.find("Datarate: 3 SPS="));
  // Generous: the wait gives up after about 5 s; the converter needs 0.8 s.
  EXPECT_TRUE(adc.WaitDRDYn(5000));
  EXPECT_TRUE(bus().Violations().empty());
}

TEST_F(AdcSim, TheFpgaSummaryIsBusyWhileAPoweredConverterCalibrates) {
  const std::unique_ptr<FPGAReg> loaded = LoadedFpga();
  FPGAReg& fpga = *loaded;
  fpga.SetDcdcCtrl(1, true, true, true);
  fpga.SetAdcCtrlHigh(true, true, true, true);
  fpga.SetAdcCtrlLow(1, true, true, true);
  // Settling: 100 ms; the polls are generous for a loaded machine.
  ASSERT_TRUE(fpga.WaitReady(kFpgaStatusAdcBusy, 50000));
  MakeChannels(14);
  for (auto& adc : channels_) ASSERT_EQ(0, adc->Probe());

  Adc1256& adc = *channels_[13];
  adc.SetSampleRate(2.5);  // 800.3 ms of self-calibration
  adc.SelectRange(0x0000, false, false);
  adc.ConfigFromRange();
  ASSERT_TRUE(adc.WriteAdcConfig(true));
  adc.SelfCal();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(fpga.WaitReady(kFpgaStatusAdcBusy, 100));
  testing::internal::GetCapturedStderr();
  // The receiver's wait for this rate: (whole self-calibration ms + 1) x 1000 polls.
  EXPECT_TRUE(fpga.WaitReady(kFpgaStatusAdcBusy, (static_cast<int>(adc.SelfCalTime()) + 1) * 1000));

  // 60 Hz mains: the rate asked for is 6/5 of the table's, and the frames come that fast.
  fpga.SetMains60Hz();
  EXPECT_EQ(0xA1, Adc1256::DataRateCode(1200));
  for (int channel : {0, 5}) {
    channels_[channel]->SetSampleRate(1200);
    channels_[channel]->SelectRange(0x0C00, false, false);
    channels_[channel]->ConfigFromRange();
    ASSERT_TRUE(channels_[channel]->WriteAdcConfig(true));
  }
  EXPECT_DOUBLE_EQ(1200.0, bus().FrameRateHz(0x0021));
  fpga.SetMains50Hz();
  EXPECT_EQ(-1, Adc1256::DataRateCode(1200));
  EXPECT_DOUBLE_EQ(1000.0, bus().FrameRateHz(0x0021));
  EXPECT_TRUE(bus().Violations().empty());
  // An enabled converter at another rate is a violation; converter 0 still sets the pace.
  testing::internal::CaptureStderr();
  EXPECT_DOUBLE_EQ(1000.0, bus().FrameRateHz(0x2021));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(1u, bus().Violations().size());
  bus().ClearViolations();
  EXPECT_TRUE(board().Violations().empty());
}

// The receiver waits for the converters by a count of summary reads. After a late wake-up the
// register bus makes the delay up out of the next reads' wire time, so the reads come faster
// than the wire allows; the wire time they took has passed for the converters too.
TEST_F(AdcSim, TheSummaryCountsTheWireTimeOfItsReads) {
  const std::unique_ptr<FPGAReg> loaded = LoadedFpga();
  FPGAReg& fpga = *loaded;
  PowerAllSettled();
  MakeChannels(14);
  Adc1256& adc = *channels_[13];
  ASSERT_EQ(0, adc.Probe());
  adc.SetSampleRate(2.5);  // 800.3 ms of self-calibration
  adc.SelectRange(0x0000, false, false);
  adc.ConfigFromRange();
  ASSERT_TRUE(adc.WriteAdcConfig(true));
  adc.SelfCal();
  // Two reads of the summary right after each other by the clock, the second a whole
  // self-calibration later by the bus clock.
  const double busTimeUs = board().RegisterBus().BusTimeUs();
  EXPECT_NE(0, ReadSummaryAt(busTimeUs)) << "calibrating";
  EXPECT_EQ(0, ReadSummaryAt(busTimeUs + adc.SelfCalTime() * 1000 + 1000))
      << "the wire's time passed";
  EXPECT_EQ(0, ReadSummaryAt(busTimeUs + adc.SelfCalTime() * 1000 + 1000)) << "and stays passed";
  // The converter the summary called done says so itself.
  adc.ReadAllRegs();
  EXPECT_EQ(0, adc.GetShadow().drdy) << "calibrated";
  EXPECT_TRUE(board().Violations().empty());
  EXPECT_TRUE(bus().Violations().empty());
}

// A delayed thread makes the summary's reads run ahead of the clock, as above: converters the
// summary called settled after their power came answer the probe that follows.
TEST_F(AdcSim, ConvertersTheSummaryCalledSettledAnswer) {
  const std::unique_ptr<FPGAReg> loaded = LoadedFpga();
  FPGAReg& fpga = *loaded;
  fpga.SetDcdcCtrl(1, true, true, true);
  fpga.SetAdcCtrlHigh(true, true, true, true);
  fpga.SetAdcCtrlLow(1, true, true, true);
  const double busTimeUs = board().RegisterBus().BusTimeUs();
  ASSERT_NE(0, ReadSummaryAt(busTimeUs)) << "settling";
  // Settling and a millisecond of margin later by the bus clock.
  const double settledBusTimeUs = busTimeUs + SimAds1256::kSettlingUs + 1000;
  ASSERT_EQ(0, ReadSummaryAt(settledBusTimeUs)) << "the wire's time passed";
  MakeChannels(kReceiverChannelCount);
  for (auto& adc : channels_) {
    SCOPED_TRACE(adc->GetNumber());
    EXPECT_EQ(0, adc->Probe());
  }
  EXPECT_TRUE(board().Violations().empty());
  EXPECT_TRUE(bus().Violations().empty());
}

TEST_F(AdcSim, AbsentConvertersDoNotKeepTheSummaryBusy) {
  for (int channel = 0; channel < kReceiverChannelCount; ++channel) {
    bus().SetConverterPresent(channel, false);
  }
  const std::unique_ptr<FPGAReg> loaded = LoadedFpga();
  FPGAReg& fpga = *loaded;
  fpga.SetDcdcCtrl(1, true, true, true);
  fpga.SetAdcCtrlHigh(true, true, true, true);
  fpga.SetAdcCtrlLow(1, true, true, true);
  EXPECT_TRUE(fpga.WaitReady(kFpgaStatusAdcBusy, 1)) << "nothing there to settle";
  bus().SetConverterPresent(4, true);
  fpga.SetAdcCtrlLow(0, false, false, false);  // power the groups off and on again
  fpga.SetAdcCtrlLow(1, true, true, true);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(fpga.WaitReady(kFpgaStatusAdcBusy, 1)) << "converter 4 settles";
  testing::internal::GetCapturedStderr();
}

TEST_F(AdcSim, ASelectWordMustNameOneDevice) {
  PowerAllSettled();
  std::unique_ptr<SpiPort> port = sim().OpenSpiPort(kAdcBusDevicePath, nullptr);
  ASSERT_TRUE(port);
  port->SetMode(1);
  port->SetMaxSpeedHz(800000);
  const struct {
    const char* legend;
    uint8_t hi, lo;
    bool violation;
  } cases[] = {
      {"no select bit", 0x00, 0x00, true},  {"converter and EEPROM at once", 0xC0, 0x01, true},
      {"two converters", 0x40, 0x03, true}, {"an EEPROM slot without a chip", 0x80, 0x10, false},
      {"a converter", 0x40, 0x01, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    bus().ClearViolations();
    uint8_t tx[5] = {c.hi, c.lo, 0x10, 0x00, 0x00};  // read STATUS
    uint8_t rx[5] = {};
    std::vector<SpiSegment> segments(2);
    segments[0] = {tx, rx, 4, 0, 7, false};
    segments[1] = {tx + 4, rx + 4, 1, 0, 0, false};
    testing::internal::CaptureStderr();
    ASSERT_EQ(5, port->Transfer(segments));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.violation, !bus().Violations().empty());
    EXPECT_EQ(0xFF, rx[0]);
    EXPECT_EQ(0xFF, rx[3]);
    EXPECT_EQ(c.violation || c.lo == 0x10 ? 0xFF : 0x30, rx[4]);
  }
}

TEST_F(AdcSim, AReadWithoutItsPauseIsAViolation) {
  PowerAllSettled();
  std::unique_ptr<SpiPort> port = sim().OpenSpiPort(kAdcBusDevicePath, nullptr);
  ASSERT_TRUE(port);
  port->SetMode(1);
  port->SetMaxSpeedHz(800000);
  uint8_t tx[5] = {0x40, 0x01, 0x10, 0x00, 0x00};
  uint8_t rx[5] = {};
  std::vector<SpiSegment> segments(1);
  segments[0] = {tx, rx, 5, 0, 0, false};
  testing::internal::CaptureStderr();
  port->Transfer(segments);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(1u, bus().Violations().size());
  EXPECT_NE(std::string::npos, bus().Violations()[0].find("without the pause"));
}

}  // namespace

namespace {

// Terminal quantities through the input networks: what a range converts back is what the
// terminals carry (the measuring inputs loaded by the contact resistances), up to the seeded
// errors of each network that the range calibration is meant to remove.
class AdcInputs : public AdcSim {
 protected:
  void SetUp() override {
    AdcSim::SetUp();
    SetConfig("/HW/UseLowADCIRange", "1");
    PowerAllSettled();
    MakeChannels(kReceiverChannelCount);
  }

  // Configures the channel for the range and answers the value its conversion gives.
  double Measure(int channel, uint32_t rangeId, int ioFixedValues = 0) {
    Adc1256& adc = *channels_[channel];
    adc.SetIoFixedValues(ioFixedValues);
    adc.SelectRange(rangeId, false, true);
    EXPECT_NE(nullptr, adc.GetCurrentRange());
    if (adc.GetCurrentRange() == nullptr) return 0;
    adc.ConfigFromRange();
    EXPECT_TRUE(adc.WriteAdcConfig(true));
    return adc.GetCurrentRange()->RawToValue(adc.ReadData(), false);
  }
};

TEST_F(AdcInputs, RangesConvertBackToTheTerminalQuantity) {
  const struct {
    const char* legend;
    int channel;
    uint32_t range;
    double terminal;    // volts M-N, transmitter volts or amperes
    double contactOhm;  // each electrode (measuring channels)
    int dio, mux;       // the network the range sets
    double resolution;  // one code step of the range, about
  } cases[] = {
      {"5 V range", 3, 0x0C00, 2.0, 5000, 0x0C, 0x01, 6e-7},
      {"15 V range, loaded by 1 Mohm contacts", 3, 0x0200, 10.0, 1e6, 0x02, 0x01, 2e-6},
      {"1000 V range", 7, 0x0100, -500.0, 1000, 0x01, 0x01, 1.3e-4},
      {"voltage monitor 500 V", 12, 0x0400, 300.0, 0, 0x04, 0x01, 6e-5},
      {"voltage monitor 5000 V, negative polarity", 12, 0x0800, -450.0, 0, 0x08, 0x01, 6e-4},
      {"current monitor 50 A", 13, 0x0000, 2.0, 0, 0x00, 0x01, 6e-6},
      {"current monitor 0.5 A on the x100 inputs", 13, 0x53000, 0.2, 0, 0x00, 0x23, 6e-8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    double expected = c.terminal;
    if (c.channel < kReceiverMeasuringChannels) {
      bus().SetElectrodes(c.channel, c.terminal, c.contactOhm, c.contactOhm);
      const double impedance = SimAnalogFrontEnd::MeasuringImpedance(c.dio);
      expected = c.terminal * impedance / (impedance + 2 * c.contactOhm);
    } else {
      bus().SetTransmitterOutput(c.channel == 12 ? c.terminal : 0,
                                 c.channel == 13 ? c.terminal : 0);
    }
    const SimAnalogFrontEnd::Error error = bus().ExternalError(c.channel, c.dio, c.mux);
    EXPECT_LE(std::abs(error.gain), 0.005);
    expected = expected * (1 + error.gain) + error.offset;
    EXPECT_NEAR(expected, Measure(c.channel, c.range),
                1e-5 * std::abs(expected) + 3 * c.resolution);
  }
  EXPECT_TRUE(bus().Violations().empty());
}

TEST_F(AdcInputs, ErrorsBelongToTheNetworkAndVanishWhenSwitchedOff) {
  const SimAnalogFrontEnd::Error fine = bus().ExternalError(3, 0x0C, 0x01);
  const SimAnalogFrontEnd::Error coarse = bus().ExternalError(3, 0x01, 0x01);
  EXPECT_NE(fine.gain, coarse.gain);
  EXPECT_EQ(fine.gain, bus().ExternalError(3, 0x0C, 0x01).gain) << "stable for the run";

  bus().SetExternalErrors(false);
  bus().SetElectrodes(3, 1.5, 0, 0);
  EXPECT_NEAR(1.5, Measure(3, 0x0C00), 2e-6);
  bus().DisconnectElectrodes(3);
  EXPECT_NEAR(0.0, Measure(3, 0x0C00), 2e-6) << "floating inputs";
  bus().SetElectrodes(3, 7.0, 0, 0);
  EXPECT_EQ(8388607, channels_[3]->ReadData()) << "beyond the full scale";

  // The reference switch of the current monitor reads the reference current instead.
  bus().SetTransmitterOutput(0, 1.0);
  EXPECT_NEAR(0.1, Measure(13, 0x0000, 0x08), 1e-5);
  EXPECT_NEAR(1.0, Measure(13, 0x0000, 0x00), 1e-5);
  EXPECT_TRUE(bus().Violations().empty());
}

// The calibration fixture: known sources on a range's inputs give (code, value) pairs whose
// straight line removes the network's errors, as the range calibration does.
TEST_F(AdcInputs, KnownSourcesCalibrateTheErrorsAway) {
  const struct {
    const char* legend;
    int channel;
    uint32_t range;
  } cases[] = {
      {"15 V range", 3, 0x0200},
      {"voltage monitor 500 V", 12, 0x0400},
      {"current monitor 50 A", 13, 0x0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    auto connect = [&](double source) {
      if (c.channel < kReceiverMeasuringChannels) {
        bus().SetElectrodes(c.channel, source, 0, 0);
      } else {
        bus().SetTransmitterOutput(c.channel == 12 ? source : 0, c.channel == 13 ? source : 0);
      }
    };
    Measure(c.channel, c.range);  // configures the converter for the range
    Adc1256& adc = *channels_[c.channel];
    const double fullScale = adc.GetCurrentRange()->FullScale();
    connect(0);
    const int zeroCode = adc.ReadData();
    std::vector<FitPoint> points;
    for (double fraction : {-0.6, -0.3, 0.3, 0.6}) {
      connect(fraction * fullScale);
      points.push_back({static_cast<double>(adc.ReadData()), fraction * fullScale});
    }
    LinearFitResult fit;
    LinearFit(points, &fit);
    const ScaleOffset calibrated(fit.slope, zeroCode);

    const double value = 0.37 * fullScale;
    connect(value);
    const int code = adc.ReadData();
    const double step = fullScale / 8388608.0;
    EXPECT_NEAR(value, calibrated.ToValue(code, false), 1e-5 * value + 3 * step);
    // Without the calibration the network's own error shows.
    const SimAnalogFrontEnd::Error error = bus().ExternalError(
        c.channel, adc.GetShadow().dio, adc.GetShadow().psel * 16 + adc.GetShadow().nsel);
    EXPECT_NEAR(value * (1 + error.gain) + error.offset,
                adc.GetCurrentRange()->RawToValue(code, false), 1e-5 * value + 3 * step);
  }
  EXPECT_TRUE(bus().Violations().empty());
}

}  // namespace
