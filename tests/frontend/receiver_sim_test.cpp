// The receiver board on the simulated instrument: construction with power, probes and board
// identities; a missing converter; the set-up of a measure; and one measure's phases with the
// FPGA's register writes in order, automatic ranging that steps up a range on 3.18 V, and the
// stop at the end that delivers the stream's last frames, all on the range they were taken
// with.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "frontend/phase_kinds.h"
#include "frontend/phase_request.h"
#include "frontend/receiver.h"
#include "layout/channel_assignment.h"
#include "sample_stream_fixture.h"
#include "sim/sim_sample_stream.h"

namespace {

// Plays the acquisition thread and records what the receiver asks of the engine.
class RecordingLink : public ReceiverEngineLink {
 public:
  explicit RecordingLink(FPGAReg& fpga) : fpga_(fpga) {}
  void AcqStartReading() override {
    calls.push_back("start");
    if (!device) {
      device = std::make_unique<Spi1DMA>();
      device->Configure(64, 4096);
    }
    device->Start();
    fpga_.SetSampling(true);
  }
  void AcqStop() override {
    calls.push_back("stop");
    fpga_.SetSampling(false);
    device->Flush();
    device->Stop();
  }
  void AcqStopAndFlush() override {
    calls.push_back("stopAndFlush");
    fpga_.SetSampling(false);
    std::vector<uint8_t> buffer(4096);
    for (int n; (n = device->Read(buffer.data(), 4096, 0)) > 0;) {
      drained.insert(drained.end(), buffer.begin(), buffer.begin() + n);
    }
    device->Flush();
    device->Stop();
  }
  void SetAcqFrameWords(int words) override { frameWords = words; }
  void SetAcqSampleRate(double rate) override { sampleRate = rate; }
  void PostToAnalyzer(int message, int argument) override {
    calls.push_back("analyzer " + std::to_string(message) + " " + std::to_string(argument));
  }
  bool WaitAnalyzerState(int, std::chrono::milliseconds) override { return true; }
  void PostToMultimeter(int message, int argument) override {
    calls.push_back("multimeter " + std::to_string(message) + " " + std::to_string(argument));
  }
  void RequestAnalyzerWait(int phaseId, int what) override {
    calls.push_back("wait " + std::to_string(phaseId) + " " + std::to_string(what));
  }

  std::unique_ptr<Spi1DMA> device;
  std::vector<std::string> calls;
  std::vector<uint8_t> drained;
  int frameWords = 0;
  double sampleRate = 0;

 private:
  FPGAReg& fpga_;
};

class ReceiverSim : public SampleStreamTest {
 protected:
  void SetUp() override {
    SampleStreamTest::SetUp();
    stream().SetDryTimeoutLimits(0.02, 0.02);
    link_ = std::make_shared<RecordingLink>(*fpga_);
  }
  void TearDown() override {
    receiver_.reset();
    link_.reset();
    SampleStreamTest::TearDown();
  }

  void MakeReceiver() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    receiver_ = std::make_unique<S2Receiver>(&manager_, link_);
    testing::internal::GetCapturedStdout();
    construction_ = testing::internal::GetCapturedStderr();
  }

  // A phase as the sequencer hands it on: step 0, the step-1 writes of the phase holder (mark
  // id and pattern), then steps 2 and 3.
  void RunPhase(int kind, int id, bool currentOn = false) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    manager_.PhaseChange(&ca_, kind, 0, id);
    SetMark(static_cast<uint8_t>(id), currentOn);
    manager_.PhaseChange(&ca_, kind, 2, id);
    manager_.PhaseChange(&ca_, kind, 3, id);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
  }

  std::vector<std::pair<int, int>> Writes() const {
    std::vector<std::pair<int, int>> writes;
    for (const SimRegisterWrite& w : const_cast<ReceiverSim*>(this)->board().WriteLog()) {
      writes.push_back({w.reg, w.value});
    }
    return writes;
  }

  PhaseObjectManager manager_;
  ChannelAssignment ca_;
  std::shared_ptr<RecordingLink> link_;
  std::unique_ptr<S2Receiver> receiver_;
  std::string construction_;
};

TEST_F(ReceiverSim, ConstructionPowersProbesAndPrintsTheBoards) {
  sim().AdcBus().SetConverterPresent(5, false);
  board().ClearWriteLog();
  MakeReceiver();
  EXPECT_EQ(receiver_->WorkingChannelCount(true), 13);
  EXPECT_EQ(receiver_->WorkingChannelCount(false), 11);
  EXPECT_EQ(receiver_->ChannelCount(true), 14);
  EXPECT_EQ(receiver_->ChannelCount(false), 12);
  EXPECT_FALSE(receiver_->GetChannel(5)->IsEnabled());
  EXPECT_TRUE(receiver_->GetChannel(13)->IsEnabled());
  EXPECT_EQ(receiver_->GetChannel(14), nullptr);
  ASSERT_EQ(manager_.Members().size(), 1u);
  EXPECT_TRUE(manager_.PhaseEndMembers().empty());
  EXPECT_NE(construction_.find("CPU Board"), std::string::npos) << construction_;
  const auto writes = Writes();
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes[0].first, 18);
  EXPECT_EQ(writes[0].second & 0x0F, 0x0F);
  EXPECT_EQ(board().Register(20) & 0x0F, 0x0F);

  board().ClearWriteLog();
  receiver_.reset();
  EXPECT_TRUE(manager_.Members().empty());
  EXPECT_EQ(board().Register(20), 0xF0);
  EXPECT_EQ(board().Register(18) & 0x0F, 0);
}

TEST_F(ReceiverSim, SetUpAt60HzWithAnAutomaticCurrentMonitor) {
  SetConfig("/HW/UseLowADCIRange", "1");
  Adc1256::ForgetHardwareConfig();
  MakeReceiver();
  ElectrodePair pair(SpreadElectrodeRef{1, ROLE_M}, SpreadElectrodeRef{2, ROLE_N});
  ca_.Channels()[0].channel = 3;
  ca_.Channels()[0].pair = &pair;
  AcqSettings settings;
  settings.BaseFreqHz = 60;
  ca_.SetAcqSettings(settings);
  receiver_->ApplySetup(&ca_);
  EXPECT_NE(board().Register(19) & 0x10, 0);
  EXPECT_TRUE(receiver_->GetChannel(3)->IsActive());
  EXPECT_FALSE(receiver_->GetChannel(0)->IsActive());
  EXPECT_DOUBLE_EQ(receiver_->GetChannel(3)->GetSampleRate(), 1200);
  EXPECT_EQ(Adc1256::DataRateCode(receiver_->GetChannel(3)->GetSampleRate()), 0xa1);
  EXPECT_EQ(receiver_->GetChannel(13)->GetCurrentRangeId(), 0x53000u);
  EXPECT_EQ(receiver_->GetChannel(13)->GetAgcMode(), AGC_FIXED);
  EXPECT_FALSE(receiver_->IsMultimeterOn());

  // Channel 0 is always in the mask: channel 0, 3 and the two monitors, then the marker.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  receiver_->ConfigureAdcs(false);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(link_->frameWords, 5);
  EXPECT_EQ(board().ChannelMask(), 0x3009);
}

TEST_F(ReceiverSim, ConfigurationRetriesAConverterThatDoesNotVerify) {
  MakeReceiver();
  // Output D2 (switch S3 of the default range) reads low whatever is written.
  sim().AdcBus().SetStuckBit(4, ADC_REG_IO, 2, false);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(receiver_->ConfigureAdcs(false));
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  size_t retries = 0;
  for (size_t at = out.find("*** Retry WriteAdcConfig 4\n"); at != std::string::npos;
       at = out.find("*** Retry WriteAdcConfig 4\n", at + 1)) {
    ++retries;
  }
  EXPECT_EQ(retries, 3u);
  EXPECT_EQ(out.find("Retry WriteAdcConfig 3"), std::string::npos);
  EXPECT_TRUE(receiver_->IsAcquisitionRunning());
}

TEST_F(ReceiverSim, ExternTextsChooseTheMultimeterMode) {
  MakeReceiver();
  const struct {
    const char* text;
    const char* posted;  // empty: nothing
  } cases[] = {
      {"voltmeter and current", "multimeter 42 0"},
      {"current low", "multimeter 43 0"},
      {"current", "multimeter 44 0"},
      {"Current low", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ProtocolMeasure measure;
    auto extra = std::make_unique<ExtraSetup>();
    extra->externTexts = {"pump", c.text};
    measure.SetExtraSetup(std::move(extra));
    ca_.SetMeasure(&measure);
    link_->calls.clear();
    receiver_->ApplySetup(&ca_);
    EXPECT_EQ(receiver_->IsMultimeterOn(), *c.posted != '\0');
    EXPECT_EQ(link_->calls,
              *c.posted ? std::vector<std::string>{c.posted} : std::vector<std::string>{});
    ca_.SetMeasure(nullptr);
  }
}

TEST_F(ReceiverSim, MeasurePhasesWithAutomaticRangingOnTheHighVoltage) {
  constexpr double kAmperes = 0.2;
  stream().ChangeGround([](SimGroundModel& ground) {
    ground.SetResistivity(100);
    ground.SetElectrodeRadius(0.05);
    for (int takeOut = 1; takeOut <= 4; ++takeOut) {
      SimElectrode electrode;
      electrode.x = takeOut - 1;
      ground.SetElectrode({1, takeOut}, electrode);
    }
    ground.ConnectChannel(0, {1, 2}, {1, 3});  // Wenner a = 1 m: 3.18 V at 0.2 A
  });
  stream().SetTransmitterCurrent({1, 1}, {1, 4}, kAmperes);
  MakeReceiver();
  ElectrodePair pair(SpreadElectrodeRef{1, ROLE_M}, SpreadElectrodeRef{2, ROLE_N});
  ca_.Channels()[0].channel = 0;
  ca_.Channels()[0].pair = &pair;
  ca_.SetMeasureId(77);
  receiver_->ApplySetup(&ca_);
  Adc1256& channel = *receiver_->GetChannel(0);
  EXPECT_EQ(channel.GetCurrentRangeId(), 0x0C00u);

  board().ClearWriteLog();
  RunPhase(kPhaseKindInit, 100);
  EXPECT_TRUE(receiver_->IsAcquisitionRunning());
  // The configuration's FPGA writes in order: sampling off, the mask and its latch, the
  // strobe, sampling on (by the acquisition thread), then the phase's mark.
  std::vector<int> order;
  for (const auto& [reg, value] : Writes()) {
    if (reg == 0 || reg == 22 || reg == 23 || reg == 12 || reg == 13) order.push_back(reg);
  }
  EXPECT_EQ(order, (std::vector<int>{0, 22, 23, 0, 0, 0, 12, 13}));
  const auto writes = Writes();
  EXPECT_EQ(writes[0], std::make_pair(0, 0x01));  // sampling off first
  EXPECT_NE(std::find_if(writes.begin(), writes.end(),
                         [](const auto& w) { return w.first == 0 && (w.second & 0x80); }),
            writes.end());
  EXPECT_EQ(link_->frameWords, 4);  // channel 0, both monitors, marker

  RunPhase(kPhaseKindAgcInit, 101);
  EXPECT_TRUE(receiver_->HasPendingRange());
  RunPhase(kPhaseKindAdSetup, 102);
  // Two automatic-ranging rounds: the analyzer's part is played here with the stream.
  for (int id = 103; receiver_->IsAgcSearching() && id < 110; id += 2) {
    RunPhase(kPhaseKindAutoRange, id, true);
    // One whole DMA block: 256 frames of four words.
    Advance(256.5 / kRateHz);
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(4096);
    for (int n; (n = link_->device->Read(buffer.data(), 4096, 0)) > 0;) {
      bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
    }
    int low = INT_MAX, high = INT_MIN;
    for (const StreamFrame& frame : SplitFrames(DecodeWords(bytes))) {
      if (frame.markId() != id) continue;
      low = std::min(low, frame.words[0].sample);
      high = std::max(high, frame.words[0].sample);
    }
    ASSERT_NE(low, INT_MAX) << "no frames of the phase";
    for (int i = 0; i < S2Receiver::kChannelCount; ++i) {
      receiver_->GetChannel(i)->TrackAgcPeak(id, kPhaseKindAutoRange, low, high);
    }
    if (receiver_->HasPendingRange()) {
      RunPhase(kPhaseKindAdSetup, id + 1);
      PhaseRequest request(kPhaseKindAdSetup);
      receiver_->AddPhaseRanges(request);
      ASSERT_EQ(request.ranges.size(), 3u);
      EXPECT_EQ(request.ranges.front().range.channel, 0);
    }
  }
  EXPECT_FALSE(receiver_->IsAgcSearching());
  EXPECT_EQ(channel.GetCurrentRangeId(), 0x0200u) << "3.18 V is outside the 5 V range's margins";
  EXPECT_NE(std::find(link_->calls.begin(), link_->calls.end(), "wait 103 3"), link_->calls.end());

  RunPhase(kPhaseKindSP, 120);
  RunPhase(kPhaseKindRES, 121, true);
  Advance(10.5 / kRateHz);
  // The sequencer prepares the next phase while the last one still runs: Done's first step
  // comes before the RES phase has ended, and must leave its range alone.
  testing::internal::CaptureStdout();
  manager_.PhaseChange(&ca_, kPhaseKindDone, 0, 122);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(channel.GetShadow().dio, 0);
  Advance(10 / kRateHz);
  testing::internal::CaptureStdout();
  SetMark(122, false);
  manager_.PhaseChange(&ca_, kPhaseKindDone, 2, 122);
  manager_.PhaseChange(&ca_, kPhaseKindDone, 3, 122);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(receiver_->IsAcquisitionRunning());
  EXPECT_EQ(link_->calls.front(), "analyzer 31 77");
  EXPECT_EQ(link_->calls.back(), "analyzer 34 77");
  EXPECT_EQ(link_->calls[link_->calls.size() - 2], "stopAndFlush");
  // The drain delivered the RES frames, all on the new range: 3.18 V within noise.
  std::vector<StreamFrame> frames = SplitFrames(DecodeWords(link_->drained));
  frames.erase(std::remove_if(frames.begin(), frames.end(),
                              [](const StreamFrame& f) { return f.markId() != 121; }),
               frames.end());
  ASSERT_EQ(frames.size(), 20u);
  for (size_t i = 0; i < frames.size(); ++i) {
    const double volts = channel.GetCurrentRange()->RawToValue(frames[i].words[0].sample, false);
    EXPECT_NEAR(volts, 100 * kAmperes / (2 * 3.14159265358979), 0.02) << "frame " << i;
  }
  EXPECT_EQ(channel.GetShadow().dio, 0);  // Done opened S1 to S4 after the last samples
  EXPECT_TRUE(sim().AdcBus().Violations().empty());
  EXPECT_TRUE(stream().Violations().empty());
}

}  // namespace
