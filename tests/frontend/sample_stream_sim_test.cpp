// The sample-stream drivers against the simulated stream: frames with the latched mask and the
// mark ids of the step-1 writes, per-channel sequence numbers, reads of odd sizes, the stop
// sequence that delivers exactly what was sampled, overrun and its recovery, faults on demand,
// and the plain stream device when the DMA device is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "sample_stream_fixture.h"
#include "sim/sim_sample_stream.h"
#include "support/thread_wakeups.h"

namespace {

class StreamSim : public SampleStreamTest {};

TEST_F(StreamSim, FramesCarryTheMaskTheMarkIdsAndPerChannelSequenceNumbers) {
  SetUpChannels(3);
  Spi1DMA device;
  ASSERT_TRUE(device.Exists());
  ASSERT_EQ(0, device.Configure(64, 4096));
  ASSERT_EQ(0, device.Start());
  SetMark(5);
  fpga_->SetSampling(true);
  Advance(10.5 / kRateHz);  // frames 1 to 10
  SetMark(6);
  Advance(10.0 / kRateHz);
  fpga_->SetSampling(false);  // the partial block becomes readable

  // Odd pieces split words; the bytes still join into whole frames.
  const std::vector<StreamFrame> frames = SplitFrames(DecodeWords(Drain(device, 7)));
  ASSERT_EQ(frames.size(), 20u);
  for (size_t k = 0; k < frames.size(); ++k) {
    SCOPED_TRACE(k);
    const StreamFrame& frame = frames[k];
    ASSERT_EQ(frame.words.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame.words[i].channel, i);
    EXPECT_EQ(frame.words[3].channel, 14);
    EXPECT_EQ(frame.markId(), k < 10 ? 5 : 6);
    for (const StreamWord& word : frame.words) EXPECT_EQ(word.sequence, static_cast<int>(k % 16));
  }
  EXPECT_EQ(0, device.Stop());
  EXPECT_TRUE(stream().Violations().empty());
  EXPECT_TRUE(sim().AdcBus().Violations().empty());
}

TEST_F(StreamSim, StrobeRestartsSequenceNumbersAndTheStopSequenceDeliversEverythingThenZero) {
  SetUpChannels(1);
  // A dry read while sampling would wait this long; once sampling is off the stream has ended
  // and the read that finds it dry answers at once.
  constexpr double kDryTimeoutSeconds = 30;
  stream().SetDryTimeoutLimits(kDryTimeoutSeconds, kDryTimeoutSeconds);
  Spi1DMA device;
  device.Configure(64, 4096);
  device.Start();
  fpga_->SetSampling(true);
  Advance(3.5 / kRateHz);
  fpga_->PulseCtrlBit7();
  Advance(5.5 / kRateHz);
  fpga_->SetSampling(false);
  Advance(100.0 / kRateHz);  // nothing is sampled any more
  int last = 1;
  const auto drainStart = std::chrono::steady_clock::now();
  const std::vector<StreamFrame> frames = SplitFrames(DecodeWords(Drain(device, 4096, &last)));
  EXPECT_LT(std::chrono::steady_clock::now() - drainStart,
            std::chrono::duration<double>(kDryTimeoutSeconds));
  EXPECT_EQ(last, 0);
  ASSERT_EQ(frames.size(), 8u);  // 3 before the strobe, 5 after
  EXPECT_EQ(frames[2].words[0].sequence, 2);
  EXPECT_EQ(frames[3].words[0].sequence, 0);
  EXPECT_EQ(0, device.Flush());
  EXPECT_EQ(0, device.Stop());
  const SimStreamStatus status = stream().Status();
  EXPECT_EQ(status.framesTaken, 8);
  EXPECT_EQ(status.readableBytes, 0);
}

TEST_F(StreamSim, OverrunFailsOneReadAndTheRecoverySequenceStreamsAgain) {
  SetUpChannels(1);
  stream().SetDryTimeoutLimits(0.02, 0.02);
  Spi1DMA device;
  device.Configure(2, 64);  // a ring of 16 frames of two words
  device.Start();
  fpga_->SetSampling(true);
  Advance(40.5 / kRateHz);
  std::vector<uint8_t> buffer(4096);
  EXPECT_EQ(-EIO, device.Read(buffer.data(), 4096, 0));
  EXPECT_EQ(stream().Status().overruns, 3);  // 5 blocks, 2 fit
  // Stop, close (reset), open, reconfigure, start: fresh frames flow again.
  device.Stop();
  device.Close();
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(-EBADF, device.Read(buffer.data(), 4096, 0));
  testing::internal::CaptureStdout();
  device.Open();
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(0, device.Reconfigure(64, 4096));
  device.Start();
  Advance(5.0 / kRateHz);
  fpga_->SetSampling(false);
  EXPECT_EQ(SplitFrames(DecodeWords(Drain(device, 4096))).size(), 5u);
}

TEST_F(StreamSim, FaultsOnDemand) {
  SetUpChannels(2);
  Spi1DMA device;
  device.Configure(64, 4096);
  device.Start();
  SetMark(9);
  fpga_->SetSampling(true);
  Advance(1.5 / kRateHz);
  stream().InjectFault(SimSampleStream::Fault::kSkipSequence);
  stream().InjectFault(SimSampleStream::Fault::kStrayMarkId);
  Advance(1.0 / kRateHz);
  stream().InjectFault(SimSampleStream::Fault::kDropWord);
  stream().InjectFault(SimSampleStream::Fault::kNotAccumulated);
  Advance(1.0 / kRateHz);
  fpga_->SetSampling(false);
  const std::vector<StreamFrame> frames = SplitFrames(DecodeWords(Drain(device, 4096)));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].markId(), 9);
  EXPECT_EQ(frames[1].markId(), 10);          // stray id
  EXPECT_EQ(frames[1].words[0].sequence, 2);  // 1 skipped
  EXPECT_EQ(frames[1].words[1].sequence, 1);  // other channels go on
  ASSERT_EQ(frames[2].words.size(), 3u);      // channel 0 dropped, 15 added
  EXPECT_EQ(frames[2].words[0].channel, 1);
  EXPECT_EQ(frames[2].words[1].channel, 15);
}

// The noise the stream adds keeps its statistics: the converter's (1.5 codes at 1000 samples
// per second, rounded with the sample) and the terminals' (volts before the converter) each
// leave the mean where the quiet ground puts it and have their own deviation.
TEST_F(StreamSim, NoiseKeepsItsMeanAndDeviation) {
  constexpr int kFrames = 4000;
  constexpr double kConverterCodes = 1.5;
  constexpr double kTerminalCodes = 30;
  sim().AdcBus().SetExternalErrors(false);
  stream().ChangeGround([](SimGroundModel& ground) {
    SimElectrode m;
    m.selfPotentialV = 0.01;
    ground.SetElectrode({1, 1}, m);
    SimElectrode n;
    n.x = 1;
    ground.SetElectrode({1, 2}, n);
    ground.ConnectChannel(0, {1, 1}, {1, 2});
  });
  SetUpChannels(1);
  Spi1DMA device;
  device.Configure(64, 4096);
  device.Start();
  uint8_t mark = 1;
  const auto codes = [&](int frames) {
    SetMark(mark++);
    fpga_->SetSampling(true);
    Advance((frames + 0.5) / kRateHz);
    fpga_->SetSampling(false);
    std::vector<double> samples;
    for (const StreamFrame& frame : SplitFrames(DecodeWords(Drain(device, 4096)))) {
      samples.push_back(frame.words[0].sample);
    }
    return samples;
  };
  const auto meanAndDeviation = [](const std::vector<double>& samples) {
    double sum = 0, squares = 0;
    for (double sample : samples) {
      sum += sample;
      squares += sample * sample;
    }
    const double mean = sum / samples.size();
    return std::make_pair(mean, std::sqrt(squares / samples.size() - mean * mean));
  };

  stream().SetConverterNoise(0);
  const std::vector<double> quiet = codes(100);
  ASSERT_EQ(100u, quiet.size());
  const double code = quiet.front();
  EXPECT_EQ(100, std::count(quiet.begin(), quiet.end(), code)) << "no noise: one code";
  EXPECT_NEAR(0.01, channels_[0]->GetCurrentRange()->ScaleValue(code, false), 1e-4);

  const struct {
    const char* legend;
    double converterCodes;
    double terminalCodes;
  } cases[] = {{"converter", kConverterCodes, 0}, {"terminals", 0, kTerminalCodes}};
  const Range& range = *channels_[0]->GetCurrentRange();
  const double voltsPerCode = range.ScaleValue(1, true) - range.ScaleValue(0, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    stream().SetConverterNoise(c.converterCodes);
    stream().ChangeGround(
        [&](SimGroundModel& ground) { ground.SetTerminalNoise(c.terminalCodes * voltsPerCode); });
    const std::vector<double> noisy = codes(kFrames);
    ASSERT_EQ(static_cast<size_t>(kFrames), noisy.size());
    // Rounding to whole codes adds a variance of 1/12.
    const double deviation = std::sqrt(c.converterCodes * c.converterCodes +
                                       c.terminalCodes * c.terminalCodes + 1.0 / 12);
    const auto [mean, measured] = meanAndDeviation(noisy);
    // Four standard errors of the mean and of the deviation.
    EXPECT_NEAR(code, mean, 4 * deviation / std::sqrt(kFrames));
    EXPECT_NEAR(deviation, measured, 4 * deviation / std::sqrt(2.0 * kFrames));
  }
}

class StreamRealTimeSim : public SampleStreamTest {
 protected:
  bool UsesTestClock() const override { return false; }
};

// On the real-time clock a read that waits for its block sleeps until the frame that fills it
// is due: the block comes whole, not before its frames' time, and the reader wakes a few times,
// not every few milliseconds.
TEST_F(StreamRealTimeSim, AWaitingReadSleepsUntilItsBlockIsFull) {
  constexpr int kBlockBytes = 2000;  // 100 frames of four channels and the marker
  SetUpChannels(4);
  stream().SetDryTimeoutLimits(5, 5);
  Spi1DMA device;
  device.Configure(64, kBlockBytes);
  device.Start();
  std::vector<uint8_t> block(kBlockBytes);
  fpga_->SetSampling(true);
  const auto start = std::chrono::steady_clock::now();
  const long before = OwnVoluntarySwitches();
  EXPECT_EQ(kBlockBytes, device.Read(block.data(), kBlockBytes, 0));
  const long wakeUps = OwnVoluntarySwitches() - before;
  const auto waited = std::chrono::steady_clock::now() - start;
  fpga_->SetSampling(false);
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  // Looking every 2 ms would be 50.
  EXPECT_LE(wakeUps, 5);
  EXPECT_EQ(100u, SplitFrames(DecodeWords(block)).size());
}

TEST_F(StreamSim, AnAbsentConverterReadsAllOnes) {
  sim().AdcBus().SetConverterPresent(1, false);
  SetUpChannels(2);
  Spi1DMA device;
  device.Configure(64, 4096);
  device.Start();
  fpga_->SetSampling(true);
  Advance(2.5 / kRateHz);
  fpga_->SetSampling(false);
  const std::vector<StreamFrame> frames = SplitFrames(DecodeWords(Drain(device, 4096)));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].words[1].channel, 1);
  EXPECT_EQ(frames[0].words[1].sample, -1);
}

TEST_F(StreamSim, PlainStreamServesWhenTheDmaDeviceIsMissing) {
  sim().Registry().Detach(kSimDmaStreamPath);
  SetUpChannels(1);
  testing::internal::CaptureStdout();
  std::unique_ptr<Spi1> device = OpenSampleStreamDevice();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("spi1DMA:*** Error: Can not open device /dev/atmel_spi_slave.0 ErrNo=2"),
            std::string::npos);
  ASSERT_NE(dynamic_cast<Spi1DMA_LINUX35*>(device.get()), nullptr);
  ASSERT_TRUE(device->IsOpen());
  std::vector<uint8_t> buffer(1 << 20);
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, device->Read(buffer.data(), 4096, 0));  // nothing yet: silent
  fpga_->SetSampling(true);
  Advance(2.5 / kRateHz);
  EXPECT_EQ(16, device->Read(buffer.data(), 4096, 0));
  // Far more than the buffer holds: the data first, then EIO once, then the stopped stream.
  Advance(40000.0 / kRateHz);
  EXPECT_GT(device->Read(buffer.data(), 1 << 20, 0), 0);
  EXPECT_EQ(-EIO, device->Read(buffer.data(), 4096, 0));
  EXPECT_EQ(0, device->Read(buffer.data(), 4096, 0));
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("**** EIO - overrun detected"), std::string::npos);
  EXPECT_NE(out.find("***** EOF 0 SSA_STOPPED"), std::string::npos);
  EXPECT_EQ(0, device->Flush());  // the empty write restarts it
  Advance(1.0 / kRateHz);
  EXPECT_EQ(8, device->Read(buffer.data(), 4096, 0));
}

TEST_F(StreamSim, UnopenableDmaDeviceStaysInUseClosed) {
  stream().SetDmaUnopenable(true);
  testing::internal::CaptureStdout();
  std::unique_ptr<Spi1> device = OpenSampleStreamDevice();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("spi1DMA:*** Error: Can not open device"), std::string::npos);
  ASSERT_NE(dynamic_cast<Spi1DMA*>(device.get()), nullptr);
  uint8_t buffer[16];
  EXPECT_EQ(-EBADF, device->Read(buffer, 16, 0));
  EXPECT_EQ(-EBADF, device->Start());
}

TEST_F(StreamSim, DecodedSamplesOfAHalfSpaceGiveRhoIOverK) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kRho = 100;
  constexpr double kAmperes = 0.1;
  constexpr int kFrames = 200;  // ten whole mains periods at 50 Hz
  sim().AdcBus().SetExternalErrors(false);
  const SimElectrodeId remoteB{2, 1};
  stream().ChangeGround([&](SimGroundModel& ground) {
    ground.SetResistivity(kRho);
    for (int takeOut = 1; takeOut <= 8; ++takeOut) {
      SimElectrode electrode;
      electrode.x = takeOut - 1;  // 1 m spacing
      ground.SetElectrode({1, takeOut}, electrode);
    }
    SimElectrode remote;
    remote.remote = true;
    ground.SetElectrode(remoteB, remote);
    ground.SetHum(1e-3, 50);
    ground.SetTerminalNoise(2e-6);
  });
  SetUpChannels(1);
  Spi1DMA device;
  device.Configure(64, 4096);
  device.Start();
  stream().SetDryTimeoutLimits(0.02, 0.02);
  const struct {
    const char* legend;
    int a, b, m, n;
    double k;
  } cases[] = {
      {"Wenner", 1, 4, 2, 3, 2 * kPi},
      {"dipole-dipole", 2, 1, 3, 4, 6 * kPi},
      {"pole-dipole", 1, -1, 2, 3, 4 * kPi},
  };
  uint8_t mark = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const SimElectrodeId b = c.b < 0 ? remoteB : SimElectrodeId{1, c.b};
    stream().ChangeGround([&](SimGroundModel& ground) {
      ground.ConnectChannel(0, {1, c.m}, {1, c.n});
    });
    stream().SetTransmitterCurrent({1, c.a}, b, kAmperes);
    SetMark(mark++, true);
    fpga_->SetSampling(true);
    Advance((kFrames + 0.5) / kRateHz);
    fpga_->SetSampling(false);
    SetMark(mark++, false);
    const std::vector<StreamFrame> frames = SplitFrames(DecodeWords(Drain(device, 4096)));
    ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
    double sum = 0;
    for (const StreamFrame& frame : frames) sum += frame.words[0].sample;
    const double volts = channels_[0]->GetCurrentRange()->ScaleValue(sum / kFrames, false);
    const double expected = kRho * kAmperes / c.k;
    EXPECT_NEAR(volts, expected, 1e-3 * expected);
    EXPECT_NEAR(volts * c.k / kAmperes, kRho, 0.1);
  }
  EXPECT_TRUE(sim().AdcBus().Violations().empty());
}

// The monitors see the transmitter's output over the load, and a measuring channel the
// polarisation's decay after the current is switched off: m V_DC exp(-t / tau).
TEST_F(StreamSim, MonitorsAndThePolarisationDecay) {
  constexpr double kAmperes = 0.1;
  constexpr double kChargeability = 0.1;
  constexpr double kTau = 0.02;      // seconds: a short decay for a short test
  constexpr double kOnFrames = 200;  // ten time constants
  sim().AdcBus().SetExternalErrors(false);
  stream().SetConverterNoise(0);
  stream().ChangeGround([&](SimGroundModel& ground) {
    ground.SetResistivity(100);
    for (int takeOut = 1; takeOut <= 4; ++takeOut) {
      SimElectrode electrode;
      electrode.x = takeOut - 1;
      ground.SetElectrode({1, takeOut}, electrode);
    }
    ground.SetPolarisation(kChargeability, kTau);
    ground.ConnectChannel(0, {1, 2}, {1, 3});  // Wenner a = 1 m
  });
  SetUpChannels(14);
  Spi1DMA device;
  device.Configure(64, 4096);
  device.Start();
  stream().SetDryTimeoutLimits(0.02, 0.02);
  stream().SetTransmitterCurrent({1, 1}, {1, 4}, kAmperes);
  SetMark(1, true);
  fpga_->SetSampling(true);
  Advance((kOnFrames + 0.5) / kRateHz);
  SetMark(2, false);  // off half a frame after frame 200
  Advance(60.0 / kRateHz);
  fpga_->SetSampling(false);
  const std::vector<StreamFrame> frames = SplitFrames(DecodeWords(Drain(device, 4096)));
  ASSERT_EQ(frames.size(), 260u);

  const double load = stream().GroundValue([](const SimGroundModel& g) {
    return g.LoadResistance({1, 1}, {1, 4});
  });
  EXPECT_NEAR(load, 3172, 1);
  const StreamFrame& on = frames[static_cast<size_t>(kOnFrames) - 1];
  const auto value = [&](const StreamFrame& frame, int channel) {
    return channels_[channel]->GetCurrentRange()->RawToValue(frame.words[channel].sample, false);
  };
  EXPECT_NEAR(value(on, 12), kAmperes * load, 1.0);  // about 317 V on the 5000 V range
  EXPECT_NEAR(value(on, 13), kAmperes, 0.005);       // the 50 A range is coarse
  const double dc = 100 * kAmperes / (2 * 3.14159265358979);
  EXPECT_NEAR(value(on, 0), dc, 2e-3);
  for (size_t j : {0u, 20u, 40u}) {
    SCOPED_TRACE(j);
    const StreamFrame& off = frames[static_cast<size_t>(kOnFrames) + j];
    EXPECT_EQ(off.markId(), 2);
    const double since = (j + 0.5) / kRateHz;
    EXPECT_NEAR(value(off, 0), kChargeability * dc * std::exp(-since / kTau), 1e-4);
    EXPECT_NEAR(value(off, 13), 0, 0.005);
  }
}

}  // namespace
