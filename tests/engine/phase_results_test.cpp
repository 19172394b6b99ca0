// Results of generated measures: the rows of each channel in their order, the current row,
// state codes, negative resistivity and low current, missing ranges, temperature rows, the
// IP delay window, a failed store, when the stacks are done, and the self potential of a
// measure that goes on with current under ranges of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <string>
#include <vector>

#include "engine/analysis_fixture.h"
#include "engine/phase_analyzer.h"
#include "layout/data_types.h"

namespace {

constexpr double kRate = 1000;
constexpr double kMains = 50;
constexpr double kF = FakeAnalysisHost::kFactor;
constexpr int kMeasureId = 12;
constexpr int kFirstPhase = 70;

struct Measure {
  FakeAnalysisHost host;
  WordStream stream{{0, 1, 12, 13}, kRate, kMains};
  explicit Measure(int mode) {
    host.settings.SampleRateHz = kRate;
    host.settings.BaseFreqHz = kMains;
    host.settings.MeasureMode = mode;
    host.UseChannels({0, 1});
  }
  void Run(const std::vector<PlanPhase>& plan) {
    ApplyPlan(plan, kFirstPhase, host, stream);
    host.NewMeasure(kMeasureId);
    ASSERT_EQ(FeedSplit(host, stream.Words()), 0);
    host.ComputeResults();
  }
};

// Current only: four RES phases form one quadruple.
const std::vector<PlanPhase> kResQuads = {
    {kPhaseKindInit, 5},      {kPhaseKindAdSetup, 5},   {kPhaseKindRES, 100, 1},
    {kPhaseKindRES, 100, -1}, {kPhaseKindRES, 100, -1}, {kPhaseKindRES, 100, 1, true},
    {kPhaseKindDone, 1},
};
// SP, current and IP: a pair of RES phases, each followed by IP and bracketed by SPIP phases.
const std::vector<PlanPhase> kResIpPairs = {
    {kPhaseKindInit, 5},     {kPhaseKindAdSetup, 5},
    {kPhaseKindSP, 100},     {kPhaseKindSPIP, 100},
    {kPhaseKindRES, 100, 1}, {kPhaseKindIP, 100, 1},
    {kPhaseKindSPIP, 100},   {kPhaseKindRES, 100, -1},
    {kPhaseKindIP, 100, -1}, {kPhaseKindSPIP, 100, 0, true},
    {kPhaseKindDone, 1},
};
const std::vector<PlanPhase> kSpOnly = {
    {kPhaseKindInit, 5}, {kPhaseKindAdSetup, 5}, {kPhaseKindSP, 100},
    {kPhaseKindSP, 100}, {kPhaseKindDone, 1},
};

// SP, then current as the sequencer plans them: each part opens with an AGCInit that resets
// its stack and drops the ranges, so an A/D set-up follows; four RES phases form a quadruple.
const std::vector<PlanPhase> kSpThenCurrent = {
    {kPhaseKindInit, 5},
    {kPhaseKindAgcInit, 5, 0, false, kPhaseKindSP},
    {kPhaseKindAdSetup, 5},
    {kPhaseKindSP, 100},
    {kPhaseKindAgcInit, 5, 0, false, kPhaseKindRES},
    {kPhaseKindAdSetup, 5},
    {kPhaseKindRES, 100, 1},
    {kPhaseKindRES, 100, -1},
    {kPhaseKindRES, 100, -1},
    {kPhaseKindRES, 100, 1, true},
    {kPhaseKindDone, 1},
};
constexpr int kSpSetup = 2;  // the plan's A/D set-ups
constexpr int kCurrentSetup = 5;

// Ranges of the channels of Measure as an A/D set-up records them: ids id + channel.
std::list<PhaseRange> SetupRanges(double factor, double offset, uint32_t id) {
  std::list<PhaseRange> ranges;
  for (int ch : {0, 1, 12, 13}) {
    Adc1256Range range(ch, Range::kNoRangeId, ScaleOffset(factor, offset));
    range.rangeId = id + static_cast<uint32_t>(ch);
    ranges.push_back({range, 1000 + ch});
  }
  return ranges;
}

struct ExpectedRow {
  int datatype;
  int seqNum;
  double value;
  double sdev;
  double adValue;
  int adRange;
  int status;
  int n;
  int mcycles;
  int sdevType;
};

void ExpectRows(const std::vector<ValueRow>& rows, const std::vector<ExpectedRow>& expected,
                int dpid, int channel) {
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const ValueRow& r = rows[i];
    const ExpectedRow& e = expected[i];
    SCOPED_TRACE(std::string("row ") + std::to_string(i) + " " + DataTypeName(e.datatype));
    EXPECT_EQ(r.DatatypeID, e.datatype);
    EXPECT_EQ(r.SeqNum, e.seqNum);
    EXPECT_NEAR(r.DataValue, e.value, 1e-9 * std::fabs(e.value) + 1e-12);
    if (std::isnan(e.sdev)) {
      EXPECT_TRUE(std::isnan(r.DataSDev)) << r.DataSDev;
    } else {
      EXPECT_NEAR(r.DataSDev, e.sdev, 1e-9 * std::fabs(e.sdev) + 1e-12);
    }
    EXPECT_NEAR(r.ADValue, e.adValue, 1e-6);
    EXPECT_EQ(r.ADRange, e.adRange);
    EXPECT_EQ(r.Status, e.status);
    EXPECT_EQ(r.N, e.n);
    EXPECT_EQ(r.MCycles, e.mcycles);
    EXPECT_EQ(r.DataSDevType, e.sdevType);
    EXPECT_EQ(r.DPID, dpid);
    EXPECT_EQ(r.Channel, channel);
    EXPECT_EQ(r.MeasureID, kMeasureId);
  }
}

TEST(PhaseResults, ResistanceFromQuadruples) {
  Measure m(2);
  m.host.inverted.insert(1);
  m.stream.SetLevels(0, {500, 0, 100000});
  m.stream.SetLevels(1, {-300, 0, -40000});
  m.stream.SetLevels(12, {0, 0, 200000});
  m.stream.SetLevels(13, {0, 0, 50000});
  m.Run(kResQuads);

  // Four RES phases of five periods; exactly four records give the two pair means.
  ExpectRows(m.host.Rows(1),
             {{kDatatypeResistanceVoltage, 0, 0.1, 0, 100000, 0x100, 0, 20, 1, 0},
              {kDatatypeResistance, 0, 2, 0, 0, 0x100, 0, 20, 1, 2},
              {kDatatypeApparentResistivity, 0, 20, 0, 0, 0x100, 0, 20, 1, 2}},
             1000, 1);
  ExpectRows(m.host.Rows(2),
             {{kDatatypeResistanceVoltage, 0, 0.04, 0, -40000, 0x101, 2, 20, 1, 0},
              {kDatatypeResistance, 0, 0.8, 0, 0, 0x101, 2, 20, 1, 2},
              {kDatatypeApparentResistivity, 0, 8, 0, 0, 0x101, 2, 20, 1, 2}},
             1001, 2);
  // The monitors use the first data point; the voltage monitor has no derived rows.
  ExpectRows(m.host.Rows(13), {{kDatatypeResistanceVoltage, 0, 0.2, 0, 200000, 0x10c, 0, 20, 1, 0}},
             1000, 13);
  ExpectRows(m.host.Rows(14), {{kDatatypeCurrent, 0, 0.05, 0, 50000, 0x10d, 0, 20, 1, 0}}, 1000,
             14);
  EXPECT_TRUE(m.host.resultsStored == std::vector<int>{kMeasureId});
}

TEST(PhaseResults, DeviationsCarryIntoDerivedValues) {
  Measure m(2);
  // Drift the quadruples do not correct: the two pair means lie 50 frames' drift either side.
  m.stream.SetLevels(0, {0, 2, 100000});
  m.stream.SetLevels(1, {300});
  m.stream.SetLevels(13, {0, 1, 50000});
  m.Run(kResQuads);

  const double sdV = std::sqrt(2.0) * 100 * kF;
  const double sdI = std::sqrt(2.0) * 50 * kF;
  const double sdR = 2 * std::sqrt((sdV / 0.1) * (sdV / 0.1) + (sdI / 0.05) * (sdI / 0.05));
  ExpectRows(m.host.Rows(1),
             {{kDatatypeResistanceVoltage, 0, 0.1, sdV, 100000, 0x100, 0, 20, 1, 0},
              {kDatatypeResistance, 0, 2, sdR, 0, 0x100, 0, 20, 1, 2},
              {kDatatypeApparentResistivity, 0, 20, 10 * sdR, 0, 0x100, 0, 20, 1, 2}},
             1000, 1);
  // No voltage: the quotients are 0 and their deviations not a number.
  const double nan = std::nan("");
  ExpectRows(m.host.Rows(2),
             {{kDatatypeResistanceVoltage, 0, 0, 0, 0, 0x101, 0, 20, 1, 0},
              {kDatatypeResistance, 0, 0, nan, 0, 0x101, 0, 20, 1, 2},
              {kDatatypeApparentResistivity, 0, 0, nan, 0, 0x101, 0, 20, 1, 2}},
             1001, 2);
  ExpectRows(m.host.Rows(14), {{kDatatypeCurrent, 0, 0.05, sdI, 50000, 0x10d, 0, 20, 1, 0}}, 1000,
             14);
}

TEST(PhaseResults, ResistanceAndIpFromDriftCorrectedPairs) {
  Measure m(5);
  const double drift = 3;  // codes per frame
  m.stream.SetLevels(0, {1000, drift, 100000, 5000});
  m.stream.SetLevels(12, {0, 0, 200000});
  m.stream.SetLevels(13, {0, 0, 50000});
  m.Run(kResIpPairs);

  // The SP phase begins at frame 10: its mean lies at frame 59.5.
  const double sp = 1000 + drift * 59.5;
  // The default windows: window 0 (the IP delay) has no whole period and no rows; windows 1
  // and 2 hold one period per record.
  ExpectRows(m.host.Rows(1),
             {{kDatatypeSp, 0, sp * kF, 0, sp, 0x100, 0, 5, 1, 0},
              {kDatatypeResistanceVoltage, 0, 0.1, 0, 100000, 0x100, 0, 10, 1, 0},
              {kDatatypeResistance, 0, 2, 0, 0, 0x100, 0, 10, 1, 2},
              {kDatatypeApparentResistivity, 0, 20, 0, 0, 0x100, 0, 10, 1, 2},
              {kDatatypeIpVoltage, 1, 0.005, 0, 5000, 0x100, 0, 2, 1, 0},
              {kDatatypeIp, 1, 0.05, 0, 0, 0x100, 0, 2, 1, 2},
              {kDatatypeIpVoltage, 2, 0.005, 0, 5000, 0x100, 0, 2, 1, 0},
              {kDatatypeIp, 2, 0.05, 0, 0, 0x100, 0, 2, 1, 2}},
             1000, 1);
  ExpectRows(m.host.Rows(13),
             {{kDatatypeSp, 0, 0, 0, 0, 0x10c, 0, 5, 1, 0},
              {kDatatypeResistanceVoltage, 0, 0.2, 0, 200000, 0x10c, 0, 10, 1, 0}},
             1000, 13);
  ExpectRows(m.host.Rows(14), {{kDatatypeCurrent, 0, 0.05, 0, 50000, 0x10d, 0, 10, 1, 0}}, 1000,
             14);
  EXPECT_EQ(m.host.GetDriftStore().size(), 3u);
}

// The second IP phase loses its last frames to the next mark id: its last window stays open
// and is never stacked, so that window's list holds one record and forms no pair. It gets no
// rows instead of a 0 value; the windows completed in both phases keep theirs.
TEST(PhaseResults, AnIpWindowWithoutAPairGetsNoRows) {
  Measure m(1);
  m.host.settings.IP_WindowSecList = {0.02, 0.02, 0.02, 0.04};
  m.stream.SetLevels(0, {0, 0, 100000, 5000});
  std::vector<PlanPhase> plan = kResIpPairs;
  plan[8].extraFrames = -2;  // the second IP phase: 98 of its 100 frames
  m.Run(plan);

  std::vector<int> windows;
  for (const ValueRow& r : m.host.Rows(1)) {
    if (r.DatatypeID != kDatatypeIp) continue;
    windows.push_back(r.SeqNum);
    EXPECT_NEAR(r.DataValue, 0.05, 1e-9) << "window " << r.SeqNum;
  }
  EXPECT_EQ(windows, (std::vector<int>{0, 1, 2}));
  for (const ValueRow& r : m.host.Rows(1)) {
    EXPECT_FALSE(r.DatatypeID == kDatatypeIpVoltage && r.SeqNum == 3) << r.DataValue;
  }
}

TEST(PhaseResults, SelfPotentialTemperatureAndMissingRange) {
  Measure m(3);
  m.host.codes[1] = kChannelCodeTemperature;
  m.host.ranges.erase(0);
  m.stream.SetLevels(0, {700});
  m.stream.SetLevels(1, {2000});
  m.Run(kSpOnly);

  ExpectRows(m.host.Rows(1), {{kDatatypeSp, 0, 0, 0, 700, 0, 0, 5, 1, 0}}, 1000, 1);
  const double v = 2000 * kF;
  ExpectRows(m.host.Rows(2),
             {{kDatatypeSp, 0, v, 0, 2000, 0x101, 0, 5, 1, 0},
              {kDatatypeTemperature, 0, 53.81204495 * v + 31.7, 0, 2000, 0x101, 0, 5, 1, 0}},
             1001, 2);
  EXPECT_TRUE(m.host.Rows(14).empty()) << "no RES stack, no current row";
}

// The set-up after the SP part must not take the finished SP stack with it.
TEST(PhaseResults, SelfPotentialOutlivesTheSetUpsOfTheCurrentPart) {
  Measure m(4);
  m.stream.SetLevels(0, {500, 0, 100000});
  m.stream.SetLevels(1, {-300, 0, -40000});
  m.stream.SetLevels(12, {1279, 0, 200000});
  m.stream.SetLevels(13, {0, 0, 50000});
  m.Run(kSpThenCurrent);

  ExpectRows(m.host.Rows(1),
             {{kDatatypeSp, 0, 500 * kF, 0, 500, 0x100, 0, 5, 1, 0},
              {kDatatypeResistanceVoltage, 0, 0.1, 0, 100000, 0x100, 0, 20, 1, 0},
              {kDatatypeResistance, 0, 2, 0, 0, 0x100, 0, 20, 1, 2},
              {kDatatypeApparentResistivity, 0, 20, 0, 0, 0x100, 0, 20, 1, 2}},
             1000, 1);
  ExpectRows(m.host.Rows(2),
             {{kDatatypeSp, 0, -300 * kF, 0, -300, 0x101, 0, 5, 1, 0},
              {kDatatypeResistanceVoltage, 0, -0.04, 0, -40000, 0x101, 0, 20, 1, 0},
              {kDatatypeResistance, 0, -0.8, 0, 0, 0x101, 0, 20, 1, 2},
              {kDatatypeApparentResistivity, 0, -8, 0, 0, 0x101, 0, 20, 1, 2}},
             1001, 2);
  ExpectRows(m.host.Rows(13),
             {{kDatatypeSp, 0, 1279 * kF, 0, 1279, 0x10c, 0, 5, 1, 0},
              {kDatatypeResistanceVoltage, 0, 0.2, 0, 200000, 0x10c, 0, 20, 1, 0}},
             1000, 13);
}

// The SP part samples with other ranges (and calibrations) than the current part, and the
// receiver holds a third set when the results are computed: each stack and each signal row
// goes by the ranges its own phases were sampled with.
TEST(PhaseResults, EachStackKeepsTheRangesItWasSampledWith) {
  Measure m(4);
  m.host.settings.SaveDetails = true;
  constexpr double kSpFactor = 1e-5, kSpOffset = 100;
  constexpr double kResFactor = 4e-6, kResOffset = 50;
  constexpr uint32_t kSpIds = 0x200, kResIds = 0x300;
  m.stream.SetLevels(0, {500, 0, 100000});
  m.stream.SetLevels(12, {1279, 0, 200000});
  m.stream.SetLevels(13, {0, 0, 50000});
  ApplyPlan(kSpThenCurrent, kFirstPhase, m.host, m.stream);
  m.host.queue[kSpSetup].ranges = SetupRanges(kSpFactor, kSpOffset, kSpIds);
  m.host.queue[kCurrentSetup].ranges = SetupRanges(kResFactor, kResOffset, kResIds);
  m.host.NewMeasure(kMeasureId);
  ASSERT_EQ(FeedSplit(m.host, m.stream.Words()), 0);
  m.host.ComputeResults();

  // SP carries the range's offset; RES means are polarity differences, which cancel it.
  const double sp = (500 - kSpOffset) * kSpFactor;
  const double dV = 100000 * kResFactor;
  const double current = 50000 * kResFactor;
  std::vector<ValueRow> rows = m.host.Rows(1);
  ASSERT_EQ(rows.size(), 1u + 4u + 4u);
  const int polarity[] = {1, -1, -1, 1};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(testing::Message() << "signal row " << i);
    const bool res = i > 0;
    EXPECT_EQ(rows[i].DatatypeID, kDatatypeSignal);
    EXPECT_EQ(rows[i].ADRange, static_cast<int>(res ? kResIds : kSpIds));
    const double expected = res ? (500 + polarity[i - 1] * 100000 - kResOffset) * kResFactor : sp;
    EXPECT_NEAR(rows[i].DataValue, expected, 1e-12);
  }
  rows.erase(rows.begin(), rows.begin() + 5);
  ExpectRows(rows,
             {{kDatatypeSp, 0, sp, 0, 500, kSpIds, 0, 5, 1, 0},
              {kDatatypeResistanceVoltage, 0, dV, 0, 100000, kResIds, 0, 20, 1, 0},
              {kDatatypeResistance, 0, dV / current, 0, 0, kResIds, 0, 20, 1, 2},
              {kDatatypeApparentResistivity, 0, 10 * dV / current, 0, 0, kResIds, 0, 20, 1, 2}},
             1000, 1);
  const auto withoutSignals = [](std::vector<ValueRow> all) {
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const ValueRow& r) { return r.DatatypeID == kDatatypeSignal; }),
              all.end());
    return all;
  };
  // The voltage monitor: a few millivolts before the transmitter starts, its output after.
  ExpectRows(
      withoutSignals(m.host.Rows(13)),
      {{kDatatypeSp, 0, (1279 - kSpOffset) * kSpFactor, 0, 1279, kSpIds + 12, 0, 5, 1, 0},
       {kDatatypeResistanceVoltage, 0, 200000 * kResFactor, 0, 200000, kResIds + 12, 0, 20, 1, 0}},
      1000, 13);
  ExpectRows(withoutSignals(m.host.Rows(14)),
             {{kDatatypeCurrent, 0, current, 0, 50000, kResIds + 13, 0, 20, 1, 0}}, 1000, 14);
}

TEST(PhaseResults, SignalRowsOfEachRecord) {
  Measure m(2);
  m.host.settings.SaveDetails = true;
  m.stream.SetLevels(0, {500, 0, 100000});
  m.stream.SetLevels(13, {0, 0, 50000});
  m.Run(kResQuads);
  const std::vector<ValueRow> rows = m.host.Rows(1);
  ASSERT_EQ(rows.size(), 4u + 3u);
  const int polarity[] = {1, -1, -1, 1};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].DatatypeID, kDatatypeSignal);
    EXPECT_EQ(rows[i].SeqNum, kFirstPhase + 2 + i);
    EXPECT_NEAR(rows[i].DataValue, (500 + polarity[i] * 100000) * kF, 1e-12);
    EXPECT_EQ(rows[i].N, 5);
  }
  EXPECT_EQ(rows[4].DatatypeID, kDatatypeResistanceVoltage);
}

TEST(PhaseResults, StateCodesOfAMeasure) {
  Measure m(3);
  m.Run({{kPhaseKindSP, 20}, {kPhaseKindDone, 1}});
  const std::vector<int> codes = {kAnalyzeInitialized, kAPhaseReady,    kAnalyzeInitialized,
                                  kAPhaseDone,         kAnalyzeStoring, kAnalyzeFinished};
  EXPECT_EQ(m.host.Codes(), codes);
  EXPECT_EQ(m.host.states.back().phaseId, kFirstPhase + 1);
}

TEST(PhaseResults, NegativeResistivityAndLowCurrent) {
  struct Case {
    const char* legend;
    double current;  // codes
    bool storeSucceeds;
    std::vector<int> lastCodes;
    size_t negativeReports;
    size_t lowCurrentReports;
  };
  const Case cases[] = {
      {"two negative channels",
       50000,
       true,
       {kAPhaseDone, kAnalyzeStoring, kAPhaseReportNegativeData, kAnalyzeFinished},
       2,
       0},
      {"low current hides the negative channels",
       500,
       true,
       {kAPhaseDone, kAnalyzeStoring, kAPhaseReportErrorLimitOk, kAnalyzeFinished},
       0,
       1},
      {"a failed store reports its own error and nothing else",
       50000,
       false,
       {kAPhaseDone, kAnalyzeStoring, kAPhaseRequestRestart},
       2,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Measure m(2);
    m.host.storeSucceeds = c.storeSucceeds;
    m.stream.SetLevels(0, {0, 0, -100000});
    m.stream.SetLevels(1, {0, 0, -40000});
    m.stream.SetLevels(13, {0, 0, c.current});
    m.Run(kResQuads);
    std::vector<int> codes = m.host.Codes();
    codes.erase(codes.begin(), codes.end() - static_cast<long>(c.lastCodes.size()));
    EXPECT_EQ(codes, c.lastCodes);
    ASSERT_EQ(m.host.negativeReports.size(), c.negativeReports);
    for (size_t i = 0; i < c.negativeReports; ++i) {
      EXPECT_EQ(m.host.negativeReports[i].first, static_cast<int>(i));
      EXPECT_EQ(m.host.negativeReports[i].second, i > 0) << "only the first is unflagged";
    }
    EXPECT_EQ(m.host.lowCurrentReports.size(), c.lowCurrentReports);
    EXPECT_EQ(m.host.states.back().error, c.storeSucceeds ? 0 : kAnalyzeErrorStore);
    EXPECT_EQ(m.host.resultsStored.size(), c.storeSucceeds ? 1u : 0u);
    EXPECT_FALSE(m.host.Rows(1).empty()) << "the rows go to the store in every case";
  }
}

TEST(PhaseStacking, LimitsOfOneStackOnlyTheFirstPhase) {
  Measure m(3);
  m.Run(kSpOnly);
  EXPECT_EQ(m.host.GetSpStack().records.size(), 1u);
  EXPECT_EQ(m.host.GetDoneMark(kPhaseKindSP, 0), 1);
  EXPECT_EQ(m.host.GetDoneMark(kPhaseKindSP, 1), 1);
  EXPECT_EQ(m.host.GetDoneMark(kPhaseKindSP, 2), 0) << "a channel without a data point";
  EXPECT_TRUE(m.host.limits.empty()) << "the high limit needs no notice";
}

TEST(PhaseStacking, TheErrorLimitIsCheckedAtResWithoutIpAndAtSpipWithIp) {
  struct Case {
    const char* legend;
    int mode;
    const std::vector<PlanPhase>* plan;
    int phase;  // of the checks, counted from the first
    std::vector<int> channels;
  };
  const Case cases[] = {
      {"RES without IP: the last RES phase, twice per channel", 2, &kResQuads, 5, {0, 0, 1, 1}},
      {"with IP: the last SPIP phase, once per channel", 5, &kResIpPairs, 9, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Measure m(c.mode);
    m.host.settings.StackLimitsHigh = 5;
    m.stream.SetLevels(0, {100, 0, 100000, 3000});
    m.stream.SetLevels(1, {-100, 0, 60000, 2000});
    m.stream.SetLevels(13, {0, 0, 50000});
    m.Run(*c.plan);
    std::vector<int> channels;
    for (const LimitReport& l : m.host.limits) {
      EXPECT_EQ(l.phaseId, kFirstPhase + c.phase);
      EXPECT_EQ(l.kind, kPhaseKindRES);
      channels.push_back(l.ch);
    }
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(m.host.GetDoneMark(kPhaseKindRES, 0), 1);
  }
}

}  // namespace
