// Test label: threads
// The analyzer against the receiver of the simulated instrument. A recorded measure,
// re-analysed, gives its live values. One measure runs through the
// acquisition and analyzer threads from a generated sample stream, with the receiver of the
// simulated instrument giving the ranges and the setting Fullwaveform keeping the raw data;
// then the project's raw files are collected and recalculated, and every recalculated row
// must match its live row. The checks of one measure name each negative channel under one
// header.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "core/locks.h"
#include "core/thread_holder.h"
#include "core/thread_wait.h"
#include "engine/acquisition.h"
#include "engine/analyzer.h"
#include "engine/instrument.h"
#include "engine/phase_objects.h"
#include "engine/raw_files.h"
#include "engine/scripted_stream.h"
#include "engine/sequencer.h"
#include "frontend/adc1256.h"
#include "frontend/fpga_reg.h"
#include "frontend/phase_kinds.h"
#include "frontend/receiver.h"
#include "layout/channel_assignment.h"
#include "layout/xmlprotocol.h"
#include "sim/sim_device_provider.h"
#include "store/acquisition_settings_rows.h"
#include "store/data_mgr.h"
#include "store/task_fixture.h"
#include "support/word_stream.h"

namespace {

constexpr double kRateHz = 1000;
constexpr double kMainsHz = 50;
// The phase-request file keeps a range's factor and offset with seven significant digits.
constexpr double kFileRelativePrecision = 1e-6;

struct StoredRow {
  double value;
  double sdev;
  double adValue;
  int n;
  int mcycles;
  int status;
};
using RowKey = std::tuple<int, int, int, int, int>;  // measure, data point, channel, seq, type

// Fixture that brings up a simulated instrument. SetUp installs the simulated device provider,
// powers the FPGA's converter groups and gives the phase objects an S2Receiver. TearDown undoes
// this in reverse order.
class LiveReplaySim : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    // The FPGA file path is written into the configuration before the FPGAReg is created further
    // down.
    const std::filesystem::path rbf = dir_.WriteFile("fpga.rbf", std::string(3000, '\x5a'));
    SetConfigText("/FPGA/rbfFilePath", rbf.string());
    SimOptions options;
    options.storageRoot = dir_ / "hda1";
    // Output printed while the provider is installed is captured and thrown away so the test log
    // stays quiet.
    testing::internal::CaptureStdout();
    InstallDeviceProvider(MakeSimDeviceProvider(options));
    testing::internal::GetCapturedStdout();
    // The cast holds because the provider just installed is the one MakeSimDeviceProvider
    // returned.
    SimDeviceProvider& sim = static_cast<SimDeviceProvider&>(GetDeviceProvider());

    // Called again in TearDown, so a hardware configuration left by another test never reaches
    // this one.
    Adc1256::ForgetHardwareConfig();
    // A zero wait after loading and a 1 ms init pause keep Init short.
    FPGARegTiming timing;
    timing.afterLoad = std::chrono::milliseconds(0);
    timing.initPause = std::chrono::milliseconds(1);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    fpga_ = std::make_unique<FPGAReg>(kFpgaRegisterDevicePath, timing);
    fpga_->Init(true);
    fpga_->SetDcdcCtrl(1, true, true, true);
    fpga_->SetAdcCtrlHigh(true, true, true, true);
    fpga_->SetAdcCtrlLow(1, true, true, true);
    // The DC/DC and ADC control bits are set first, then every group of the simulated bus is
    // reported settled before any channel is used.
    for (int group = 0; group < SimAdcBus::kGroupCount; ++group) {
      sim.AdcBus().PowerGroupSettled(group);
    }
    // The phase objects must exist before the receiver, which is built from GetPhaseObjects() and
    // then registered with them under the lock.
    CreatePhaseObjects();
    receiver_ = std::make_shared<S2Receiver>(GetPhaseObjects(), nullptr);
    {
      POLocker lock(__FILE__, __LINE__);
      GetPhaseObjects()->SetReceiver(receiver_);
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    // A failed assertion can leave the threads running, so they are stopped and joined before
    // anything they use is destroyed. The hooks are reset because the test switches to
    // recalculation hooks.
    StopAcq();
    StopAnalyzer();
    JoinStoppedThreads();
    sequencer_.reset();
    DestroyInstrument();
    receiver_.reset();
    DestroyPhaseObjects();
    fpga_.reset();
    Adc1256::ForgetHardwareConfig();
    SetRawDataHooks(RawDataHooks());
    InstallDeviceProvider(nullptr);
    TaskTest::TearDown();
  }

  // Reads every row of the named table into a map keyed by RowKey. If two rows share a key, only
  // the later one is kept.
  std::map<RowKey, StoredRow> Rows(const char* table) {
    std::map<RowKey, StoredRow> rows;
    wxSQLite3ResultSet result = project_->GetDatabase().ExecuteQuery(wxString::Format(
        "SELECT MeasureID, DPID, Channel, SeqNum, DatatypeID, DataValue, DataSDev, ADValue, N, "
        "MCycles, Status FROM %s",
        table));
    while (result.NextRow()) {
      rows[{result.GetInt(0), result.GetInt(1), result.GetInt(2), result.GetInt(3),
            result.GetInt(4)}] = {result.GetDouble(5), result.GetDouble(6), result.GetDouble(7),
                                  result.GetInt(8),    result.GetInt(9),    result.GetInt(10)};
    }
    return rows;
  }

  std::unique_ptr<FPGAReg> fpga_;
  std::shared_ptr<S2Receiver> receiver_;
  std::unique_ptr<Sequencer> sequencer_;
  // Task ids of the acquisition and analyzer threads while both run. The list is cleared once they
  // are joined.
  std::vector<int> tids_;
};

TEST_F(LiveReplaySim, ARecordedMeasureReanalysedGivesItsLiveValues) {
  const int taskId = CreateLineTask("line_spread.xml", "line_protocol.xml");
  ASSERT_GT(taskId, 0);
  const int station = project_->AddStation(taskId, 0, GridPoint(0, 0, 0));
  auto task = std::make_unique<Task>(project_.get(), taskId);
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    task->GetSpread();
    task->SetCurrentStation(-1);
    task->GetSpread()->SetStation(task->GetStation());
    task->GetProtocol()->UpdateForTask(task.get());
  }
  ASSERT_GT(station, 0);
  std::vector<DatapointItem*> items;
  for (const auto& item : task->GetProtocol()->Items().Items()) items.push_back(item.get());
  // Channels 0 and 1 take the first two protocol items, so at least two are needed.
  ASSERT_GE(items.size(), 2u);

  // The live geometry is the one the stored task gives its data points.
  DataMgr stored;
  stored.LoadTask(*project_, *task, true);
  for (int i = 0; i < 2; ++i) {
    const RDatapointPtr datapoint = stored.FindDatapoint(items[i]->datapointId);
    ASSERT_TRUE(datapoint);
    items[i]->geometricFactor = datapoint->GetGeometricFactor();
  }

  AcqSettings settings;
  settings.SampleRateHz = kRateHz;
  settings.BaseFreqHz = kMainsHz;
  settings.StackLimitsLow = 2;
  settings.StackLimitsHigh = 2;
  settings.Fullwaveform = true;
  const int session = project_->StartSession(taskId);
  ASSERT_GT(session, 0);
  SaveAcqSettingsToProject(settings, &project_->GetDatabase(), taskId, session);
  int measureId = -1;
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    // The measure row and the instrument are made under one InstrumentLocker. The instrument gets
    // its own copy of the project.
    measureId = project_->AddMeasure(station, *task);
    CreateInstrument();
    GetInstrument()->SetProject(new Project(*project_));
  }
  ASSERT_GT(measureId, 0);

  // Channels 0 and 1 measure the first two data points; both monitors run beside them.
  ElectrodePair pairs[2];
  sequencer_ = std::make_unique<Sequencer>();
  ChannelAssignment& assignment = sequencer_->GetAssignment();
  assignment.SetAcqSettings(settings);
  assignment.SetTask(task.get());
  // Channels 0 and 1 measure; 12 and 13 are the monitors. Each one is activated and given a range,
  // and must end up with a current range, or the test stops naming that channel.
  for (int ch : {0, 1, 12, 13}) {
    Adc1256* channel = receiver_->GetChannel(static_cast<unsigned>(ch));
    ASSERT_NE(nullptr, channel);
    channel->SetActive(true);
    channel->SelectRange(Range::kNoRangeId, false, false);
    ASSERT_NE(nullptr, channel->GetCurrentRange()) << ch;
    // Only the measuring channels get an electrode pair and a slot in the assignment.
    if (ch < 2) {
      pairs[ch].datapoint = items[static_cast<size_t>(ch)];
      assignment.Channels()[static_cast<size_t>(ch)].pair = &pairs[ch];
      channel->SetElectrodes({ch, &pairs[ch], false, 0});
    }
  }

  WordStream stream({0, 1, 12, 13}, kRateHz, kMainsHz, 5);
  // One ChannelLevels is changed between calls, so fields that are not reassigned carry on. For
  // example, channel 12 sets sp to 0 but keeps noise 30, hum 80 and drift 0.5 from channel 0.
  ChannelLevels levels;
  levels.noise = 30;
  levels.hum = 80;
  levels.sp = 1500;
  levels.spDriftPerFrame = 0.5;
  levels.resLevel = 40000;
  stream.SetLevels(0, levels);
  levels.sp = -700;
  levels.resLevel = 15000;
  stream.SetLevels(1, levels);
  levels.sp = 0;
  levels.resLevel = 90000;
  stream.SetLevels(12, levels);
  levels.resLevel = 60000;
  stream.SetLevels(13, levels);
  // Each entry becomes a PhaseRequest queued on the sequencer and a matching phase of the
  // generated stream. Both share the id QueuePhase returns.
  struct PlanPhase {
    int kind;
    int samples;
    int polarity;
    int stackKind;
  };
  const PlanPhase plan[] = {
      {kPhaseKindInit, 5, 0, 0},   {kPhaseKindAdSetup, 5, 0, 0}, {kPhaseKindSP, 100, 0, 5},
      {kPhaseKindSP, 100, 0, 0},   {kPhaseKindRES, 100, 1, 7},   {kPhaseKindRES, 100, -1, 0},
      {kPhaseKindRES, 100, -1, 0}, {kPhaseKindRES, 100, 1, 0},   {kPhaseKindDone, 1, 0, 0},
  };
  for (const PlanPhase& p : plan) {
    PhaseRequest request(p.kind);
    request.polarity = p.polarity;
    request.samples = p.samples;
    // Duration comes from samples and rate: 100 samples at 1000 Hz give 0.1 s, and the 5-sample
    // Init gives 0.005 s.
    request.durationSec = p.samples / kRateHz;
    request.stackKind = p.stackKind;
    // Addresses are compared, so of the four RES entries only the last one, plan[7], is evaluated.
    request.evaluate = p.kind == kPhaseKindRES && &p == &plan[7];
    // Only the AD setup request receives the receiver's ranges, added under the phase-object lock
    // before it is queued.
    if (p.kind == kPhaseKindAdSetup) {
      POLocker lock(__FILE__, __LINE__);
      receiver_->AddPhaseRanges(request);
    }
    const int id = sequencer_->QueuePhase(request);
    stream.AddPhase({id, p.kind, p.samples, p.polarity, 0});
  }

  // The stream arrives in reads that cut words anywhere.
  auto script = std::make_shared<StreamScript>();
  const std::vector<uint8_t> bytes = WordStream::LittleEndian(stream.Words());
  // Chunks of 1001 bytes split the stream at 0, 1001, 2002 and so on. The last chunk is clipped to
  // the stream's end by std::min.
  for (size_t at = 0; at < bytes.size(); at += 1001) {
    script->AddBytes({bytes.begin() + static_cast<long>(at),
                      bytes.begin() + static_cast<long>(std::min(bytes.size(), at + 1001))});
  }
  AcqOptions acqOptions;
  // The acquisition thread reads from the scripted chunks instead of opening a device.
  acqOptions.openDevice = [script] { return std::make_unique<ScriptedSpi1>(script); };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(StartAnalyzer(50));
  ASSERT_TRUE(StartAcq(50, acqOptions));
  // Both threads must report a task id before the ids are saved for later cleanup.
  ASSERT_TRUE(WaitFor([] { return GetAcqThreadTaskId() != 0 && GetAnalyzerThreadTaskId() != 0; }));
  tids_ = {GetAcqThreadTaskId(), GetAnalyzerThreadTaskId()};

  PostToAnalyzer(new Message(MSG_ANALYZE_START, measureId));
  // Reading starts only once the analyzer is analyzing, so no samples reach it before the measure
  // is open.
  ASSERT_TRUE(WaitAnalyzerState(ANALYZER_ANALYZING, 5000));
  AcqStartReading();
  ASSERT_TRUE(WaitFor([&] { return script->Drained(); }));
  AcqStopAndFlush();
  // A phase-request restart also ends the wait, so that outcome fails the next check instead of
  // running into the wait's timeout.
  ASSERT_TRUE(WaitFor([this] {
    const int state = sequencer_->GetAnalyzerState();
    return state == kAnalyzeFinished || state == kAPhaseRequestRestart;
  }));
  EXPECT_EQ(kAnalyzeFinished, sequencer_->GetAnalyzerState());
  EXPECT_TRUE(WaitAnalyzerState(ANALYZER_IDLE, 5000));
  // Both threads are stopped and joined before recalculation, so only the test thread touches the
  // project afterwards.
  StopAcq();
  StopAnalyzer();
  JoinStoppedThreads();
  tids_.clear();
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();

  // With the recalculation hooks set, traversing the raw files and recalculating must report
  // exactly one measure in its output.
  SetRawDataHooks(RawDataRecalculationHooks());
  testing::internal::CaptureStdout();
  project_->TraverseRawFiles();
  project_->Recalculate();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("Total: 1\n")) << out;

  const std::map<RowKey, StoredRow> live = Rows("DPV");
  const std::map<RowKey, StoredRow> replay = Rows("DPV_RECALC");
  // SP, voltage, resistance and apparent resistivity on both channels, SP and voltage on the
  // voltage monitor, and the current.
  ASSERT_EQ(11u, replay.size());
  // Every recalculated row needs a live row with the same key. AD value, N, cycles and status must
  // match exactly. Value and deviation may differ by a millionth of the live value, so 250.0
  // allows ±0.00025, and a live 0 must be matched exactly.
  for (const auto& [key, row] : replay) {
    SCOPED_TRACE(testing::Message() << "channel " << std::get<2>(key) << " seq " << std::get<3>(key)
                                    << " type " << std::get<4>(key));
    auto found = live.find(key);
    ASSERT_NE(found, live.end());
    const StoredRow& expected = found->second;
    EXPECT_EQ(expected.adValue, row.adValue);
    EXPECT_EQ(expected.n, row.n);
    EXPECT_EQ(expected.mcycles, row.mcycles);
    EXPECT_EQ(expected.status, row.status);
    EXPECT_NEAR(expected.value, row.value, std::fabs(expected.value) * kFileRelativePrecision);
    EXPECT_NEAR(expected.sdev, row.sdev, std::fabs(expected.sdev) * kFileRelativePrecision);
  }
  // Nothing measured is missing from the replay but what it never writes.
  EXPECT_EQ(live.size(), replay.size());
}

}  // namespace

namespace {

// The search restarts one character after each hit, so overlapping matches count: "aa" occurs
// twice in "aaa".
int Occurrences(const wxString& text, const wxString& part) {
  int count = 0;
  for (size_t at = text.find(part); at != wxString::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(LiveReplaySim, NegativeChannelsOfOneMeasureShareOneHeader) {
  sequencer_ = std::make_unique<Sequencer>();
  CreateInstrument();
  ElectrodePair pairs[2];
  // Only channels 0 and 1 get a range and electrodes. The third report names a channel left
  // unconfigured.
  for (int ch : {0, 1}) {
    Adc1256* channel = receiver_->GetChannel(static_cast<unsigned>(ch));
    channel->SelectRange(Range::kNoRangeId, false, false);
    channel->SetElectrodes({ch, &pairs[ch], false, 0});
  }
  // Never launched: only its reports are asked for.
  auto* analyzer = new Analyzer();
  // The reports land in the sequencer's error text. It is read and cleared between the two groups
  // of reports, so each text is checked on its own.
  analyzer->ReportNegativeResistivity(0, -5.0, false, 0.25, -0.01);
  analyzer->ReportNegativeResistivity(1, -2.0, true, 0.25, -0.02);
  analyzer->ReportNegativeResistivity(2, 3.0, true, 0.25, 0.02);  // not negative: nothing
  const wxString negative = sequencer_->GetErrorText();
  sequencer_->ClearErrorText();
  analyzer->ReportLowCurrent(13, false, 0.0005, 0.001);
  analyzer->ReportLowCurrent(13, true, 0.0005, 0.001);
  const wxString low = sequencer_->GetErrorText();
  delete analyzer;

  // The header opens the text and appears once, while each of the two negative reports adds its
  // own " dV=" entry. Rx03 is absent because the third report's value is positive.
  EXPECT_EQ(0u, negative.find("NEGATIVE RESISTIVITY\n"));
  EXPECT_EQ(1, Occurrences(negative, "NEGATIVE RESISTIVITY"));
  EXPECT_EQ(2, Occurrences(negative, " dV="));
  EXPECT_EQ(1, Occurrences(negative, "Rx01"));
  EXPECT_EQ(1, Occurrences(negative, "Rx02"));
  EXPECT_EQ(0, Occurrences(negative, "Rx03"));
  // Two low-current reports on channel 13 still give one header and one "Minimum Current Setting"
  // line.
  EXPECT_EQ(0u, low.find("TX LOW MONITORED CURRENT\n"));
  EXPECT_EQ(1, Occurrences(low, "Minimum Current Setting "));
}

}  // namespace
