// Acquisition settings: derived timing, measure modes, log curves and the settings file.
#include "layout/acquisition_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "support/comma_locale.h"
#include "support/temp_dir.h"

namespace {

// Phase numbers as passed to GetPhaseSamples, GetPhaseTime and GetRoundedPhaseTime.
constexpr int kPhaseSp = 5;
constexpr int kPhaseRes = 7;
constexpr int kPhaseIp = 8;
constexpr int kPhaseAcqDelay = 15;

TEST(AcqSettingsTest, EffectiveRateAndMainsRounding) {
  struct Row {
    const char* legend;
    double mains;
    double rate;
    double effective;
    double seconds;
    double rounded;
  };
  // Rounding snaps to whole mains periods. At 50 Hz, 0.31 s is 15.5 periods, which rounds to 16,
  // or 0.32 s. At 59.9 Hz, 0.5 s is 29.95 periods, rounded to 30 of 59.9 Hz. At 60 Hz with 3750
  // Hz, 0.01 s is 0.6 period and rounds to a whole period, 1/60 s. Only exactly 60 Hz scales the
  // rate by 6/5: 1000 becomes 1200 and 3750 becomes 4500.
  const Row rows[] = {
      {"50 Hz keeps the nominal rate", 50, 1000, 1000, 0.31, 0.32},  // 15.5 periods round up
      {"60 Hz samples 6/5 faster", 60, 1000, 1200, 0.3, 0.3},
      {"the 60 Hz test is exact", 59.9, 1000, 1000, 0.5, std::round(0.5 * 59.9) / 59.9},
      {"3750 Hz becomes 4500 Hz", 60, 3750, 4500, 0.01, 1.0 / 60},
      {"below 1 Hz nothing is rounded", 0.5, 1000, 1000, 0.31, 0.31},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    AcqSettings s;
    s.BaseFreqHz = r.mains;
    s.SampleRateHz = r.rate;
    EXPECT_DOUBLE_EQ(s.GetEffectiveSampleRate(), r.effective);
    EXPECT_DOUBLE_EQ(s.RoundToMainsPeriods(r.seconds), r.rounded);
  }
}

TEST(AcqSettingsTest, SampleCountsOfPhasesAndWindows) {
  // The defaults are 1000 Hz and 50 Hz, so a period holds 1000 / 50 = 20 samples. A 0.5 s phase
  // holds 500. The IP windows 0.01 s and 0.02 s hold 10 and 20 samples, and window 3 lies past the
  // three-entry list, giving 0.
  AcqSettings s;
  EXPECT_EQ(s.GetSamplesPerPeriod(), 20);
  EXPECT_EQ(s.GetPhaseSamples(kPhaseRes), 500);
  EXPECT_EQ(s.GetPhaseSamples(kPhaseSp), 500);  // SP uses the acquisition time
  EXPECT_EQ(s.GetIpWindowSamples(0), 10);
  EXPECT_EQ(s.GetIpWindowSamples(1), 20);
  EXPECT_EQ(s.GetIpWindowSamples(3), 0);
  EXPECT_DOUBLE_EQ(s.GetIpWindow(3), 0.0);
  EXPECT_DOUBLE_EQ(s.GetPhaseTime(kPhaseIp), 0.5);  // window sum 0.05 < off time
  // Zero and negative times are clamped up to one sample.
  EXPECT_EQ(s.SecondsToSamples(0.0), 1);
  EXPECT_EQ(s.SecondsToSamples(-2.0), 1);

  // At 60 Hz the rate becomes 1200, so a period still holds 1200 / 60 = 20 samples. A 0.5 s phase
  // holds 600. The 0.3 s delay is exactly 18 periods, so it stays 0.3 and gives 0.3 × 1200 = 360
  // samples.
  s.BaseFreqHz = 60;
  EXPECT_EQ(s.GetSamplesPerPeriod(), 20);
  EXPECT_EQ(s.GetPhaseSamples(kPhaseRes), 600);
  EXPECT_DOUBLE_EQ(s.GetRoundedPhaseTime(kPhaseAcqDelay), 0.3);
  EXPECT_EQ(s.GetPhaseSamples(kPhaseAcqDelay), 360);

  // A mains frequency that slipped in below 1 Hz counts samples per second, never divides
  // by it.
  s.BaseFreqHz = 0.0;
  // 500 is the rate of 1000 Hz times 0.5 s, the same as at 50 Hz.
  EXPECT_EQ(s.GetPhaseSamples(kPhaseRes), 500);
}

TEST(AcqSettingsTest, IpPhaseTimeIsTheLongerOfWindowsAndOffTime) {
  AcqSettings s;
  s.IP_WindowSecList.clear();
  // With no windows, the off time alone sets the phase.
  EXPECT_DOUBLE_EQ(s.GetPhaseTime(kPhaseIp), s.IP_OffTimeSec);
  s.IP_WindowSecList = {0.1, 0.2, 0.3};
  // 0.1 + 0.2 + 0.3 = 0.6 is longer than the default off time, so the sum wins. The sum is not
  // exact in binary, hence EXPECT_NEAR.
  EXPECT_NEAR(s.GetPhaseTime(kPhaseIp), 0.6, 1e-12);
}

TEST(AcqSettingsTest, MeasureModeTests) {
  struct Row {
    int mode;
    bool sp, current, ip, electrodeTest;
    unsigned windows;
  };
  // Mode 3 is SP alone and the only mode without the electrode test; mode 0 measures nothing yet
  // allows it. The window count is 3 only where IP is on, although the list always holds three
  // entries.
  const Row rows[] = {
      {1, false, true, true, true, 3},   {2, false, true, false, true, 0},
      {3, true, false, false, false, 0}, {4, true, true, false, true, 0},
      {5, true, true, true, true, 3},    {0, false, false, false, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    AcqSettings s;
    s.SetMeasureMode(r.mode);
    EXPECT_EQ(s.HasSp(), r.sp);
    EXPECT_EQ(s.HasCurrent(), r.current);
    EXPECT_EQ(s.HasIp(), r.ip);
    EXPECT_EQ(s.AllowsElectrodeTest(), r.electrodeTest);
    EXPECT_EQ(s.GetIpWindowCount(), r.windows);
  }
}

TEST(AcqSettingsTest, LogCurvesAndDataTypes) {
  AcqSettings s;
  std::vector<int> codes;
  // Type 7 adds itself, 14 adds the codes 1007 to 1010, and 15 adds 1003 and 1004, all appended in
  // call order.
  s.AddDataTypes(7, codes);
  s.AddDataTypes(14, codes);
  s.AddDataTypes(15, codes);
  EXPECT_EQ(codes, (std::vector<int>{7, 1007, 1008, 1009, 1010, 1003, 1004}));

  // Up and down logs a curve both ways; a disabled curve never.
  EXPECT_TRUE(s.SetChannelMode(3, 3));
  s.LogCurves[10].enabled = false;
  codes.clear();
  s.AddDataTypes(14, codes);
  EXPECT_EQ(codes, (std::vector<int>{1003, 1007, 1008, 1009}));

  // Ids just outside both ends: setting fails and reading gives -1.
  for (int id : {-1, 16}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(s.SetChannelMode(id, 1));
    EXPECT_EQ(s.GetChannelMode(id), -1);
  }
  EXPECT_EQ(s.GetChannelMode(3), 3);
}

TEST(AcqSettingsTest, CopiesShareNoList) {
  // The copy owns its own window list and curve array, so editing b leaves a's three windows and
  // curve 3's default direction 2 intact.
  AcqSettings a;
  AcqSettings b = a;
  b.IP_WindowSecList.push_back(0.5);
  b.LogCurves[3].direction = 0;
  EXPECT_EQ(a.IP_WindowSecList.size(), 3u);
  EXPECT_EQ(a.LogCurves[3].direction, 2);
}

TEST(AcqSettingsTest, WindowListTextSkipsWhatIsNoNumber) {
  struct Row {
    const char* legend;
    const char* text;
    std::vector<double> windows;
  };
  // Pieces are split on whitespace, including tabs and CR LF. A piece that is not wholly a number
  // is dropped, so "0.02x" vanishes while "0.01" before it stays.
  const Row rows[] = {
      {"letters between numbers", "0.01 abc 0.02", {0.01, 0.02}},
      {"empty text", "", {}},
      {"tabs and line breaks", "0.01\t0.02\r\n0.03", {0.01, 0.02, 0.03}},
      {"trailing garbage in a piece", "0.01 0.02x", {0.01}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    AcqSettings s;
    s.ParseIpWindows(r.text);
    EXPECT_EQ(s.IP_WindowSecList, r.windows);
  }
  AcqSettings s;
  // The default windows, written with spaces between them.
  EXPECT_EQ(s.FormatIpWindows(), "0.01 0.02 0.02");
}

// The window list and the settings files are read back whatever language the operator chose:
// under a decimal-comma locale the texts keep their point and parse to the same numbers.
TEST(AcqSettingsTest, NumbersKeepTheirPointUnderACommaLocale) {
  CommaLocale comma;
  // Skipped, not failed, when the system offers no decimal-comma locale.
  if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma can be built here";
  AcqSettings s;
  EXPECT_EQ(s.FormatIpWindows(), "0.01 0.02 0.02");
  s.ParseIpWindows("0.04 0.1");
  EXPECT_EQ(s.IP_WindowSecList, (std::vector<double>{0.04, 0.1}));

  TempDir dir;
  const std::string file = (dir / "settings.xml").string();
  AcqSettings written;
  written.Acq_TimeSec = 0.25;
  written.WriteXml(file, 0);
  // The number must be written with a point, or a reader in another locale would misread it.
  EXPECT_NE(std::string::npos, TempDir::ReadFile(file).find("0.25")) << TempDir::ReadFile(file);
  AcqSettings read;
  read.ReadXml(file, 0);
  EXPECT_DOUBLE_EQ(read.Acq_TimeSec, 0.25);
  EXPECT_EQ(read.IP_WindowSecList, written.IP_WindowSecList);
}

AcqSettings Edited() {
  AcqSettings s;
  s.SampleRateHz = 3750;
  s.BaseFreqHz = 60;
  // Must come back within 1e-15 after the round trip.
  s.Acq_TimeSec = 1.0 / 3.0;  // needs the 16 digits to come back
  s.IP_WindowSecList = {0.04, 0.1};
  s.MeasureMode = 5;
  s.Measure_SNR = true;
  s.AutoStack = false;
  s.StackLimitsLow = 2;
  s.StackLimitsHigh = 12;
  s.PowerLossLimitHighWatt = 5;
  s.ElectrodeTest = 1;
  s.Fullwaveform = true;
  s.LogCurves[7].direction = 3;
  s.BoreholeStepUp = 4;
  s.BoreholeStepDown = 2;
  return s;
}

void ExpectEdited(const AcqSettings& s) {
  EXPECT_DOUBLE_EQ(s.SampleRateHz, 3750);
  EXPECT_DOUBLE_EQ(s.BaseFreqHz, 60);
  EXPECT_NEAR(s.Acq_TimeSec, 1.0 / 3.0, 1e-15);
  EXPECT_EQ(s.IP_WindowSecList, (std::vector<double>{0.04, 0.1}));
  EXPECT_EQ(s.MeasureMode, 5);
  EXPECT_TRUE(s.Measure_SNR);
  EXPECT_FALSE(s.AutoStack);
  EXPECT_EQ(s.StackLimitsLow, 2);
  EXPECT_EQ(s.StackLimitsHigh, 12);
  EXPECT_DOUBLE_EQ(s.PowerLossLimitHighWatt, 5);
  // These two are not set in Edited; the round trip yields them. The low power limit comes down
  // from its default 10 to the high limit's 5, and the margin falls from 1.01 to 0.
  EXPECT_DOUBLE_EQ(s.PowerLossLimitLowWatt, 5);
  EXPECT_DOUBLE_EQ(s.MarginLimitLow, 0.0);
  EXPECT_EQ(s.ElectrodeTest, 1);
  EXPECT_TRUE(s.Fullwaveform);
  EXPECT_EQ(s.LogCurves[7].direction, 3);
  EXPECT_EQ(s.BoreholeStepUp, 4);
  EXPECT_EQ(s.BoreholeStepDown, 2);
}

TEST(AcqSettingsFileTest, RoundTripInEachFormat) {
  TempDir dir;
  // Format 0 is used for the .xml files below, and the bad-file case reads XML as JSON with format
  // 2. Each format must bring every edited field back.
  for (int format : {0, 2, 3}) {
    SCOPED_TRACE(format);
    const std::string file = (dir / ("settings" + std::to_string(format))).string();
    Edited().WriteXml(file, format);
    AcqSettings read;
    read.ReadXml(file, format);
    ExpectEdited(read);
  }
}

TEST(AcqSettingsFileTest, XmlLayoutHasThreeTopLevelElements) {
  TempDir dir;
  const std::string file = (dir / "settings.xml").string();
  AcqSettings().WriteXml(file, 0);
  const std::string text = TempDir::ReadFile(file);
  EXPECT_NE(text.find("encoding=\"utf-8\""), std::string::npos);
  EXPECT_NE(text.find("<SampleRateHz>1000</SampleRateHz>"), std::string::npos);
  EXPECT_NE(text.find("<Acq_DelaySec>0.3</Acq_DelaySec>"), std::string::npos);
  EXPECT_NE(text.find("<AutoStack>true</AutoStack>"), std::string::npos);
  // BoreholeStepUp follows the closed Settings element at top level rather than sitting inside it.
  EXPECT_NE(text.find("</Settings><BoreholeStepUp>1</BoreholeStepUp>"), std::string::npos);
}

TEST(AcqSettingsFileTest, AdjustmentsAndMissingPathsOnRead) {
  TempDir dir;
  const auto file = dir.WriteFile("in.xml",
                                  "<Settings><StackLimitsHigh>500</StackLimitsHigh>"
                                  "<PowerLossLimitHighWatt>25</PowerLossLimitHighWatt>"
                                  "<Measure_SNR>1</Measure_SNR>"
                                  "<MeasureMode>4x</MeasureMode>"
                                  "<LogTemperature>0</LogTemperature></Settings>");
  AcqSettings s;
  s.BoreholeStepUp = 7;
  s.LogCurves[7].direction = 0;
  s.ReadXml(file.string(), 0);
  // 500 stacks is cut to 300, the highest maximum, and a high power limit of 25 leaves the low one
  // at its default 10.
  EXPECT_EQ(s.StackLimitsHigh, 300);
  EXPECT_DOUBLE_EQ(s.PowerLossLimitLowWatt, 10);
  EXPECT_DOUBLE_EQ(s.MarginLimitLow, 0.0);
  EXPECT_TRUE(s.Measure_SNR);
  // "4x" is not a whole number, so only this field keeps the default 2 and the rest of the file is
  // still read. The invalid mode 9 in the hostile case below instead refuses the whole file.
  EXPECT_EQ(s.MeasureMode, 2);             // not a number: kept
  EXPECT_EQ(s.BoreholeStepUp, 7);          // missing: kept
  // LogTemperature is the element that sets curve 3.
  EXPECT_EQ(s.LogCurves[3].direction, 0);  // present: read
  // A curve direction missing from the file is not kept: the 0 set before the read becomes the
  // mode's default.
  EXPECT_EQ(s.LogCurves[7].direction, 1);  // missing: the mode's default, up
  EXPECT_EQ(s.IP_WindowSecList.size(), 3u);
}

TEST(AcqSettingsFileTest, BadFilesLeaveTheRecordUnchanged) {
  TempDir dir;
  const std::string xml = (dir / "s.xml").string();
  Edited().WriteXml(xml, 0);
  const auto truncated = dir.WriteFile("t.xml", "<Settings><SampleRateHz>2000</Sample");
  struct Row {
    const char* legend;
    std::string file;
    int format;
  };
  const Row rows[] = {
      {"XML read as JSON", xml, 2},
      {"truncated XML", truncated.string(), 0},
      {"missing file", (dir / "none.xml").string(), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    AcqSettings s;
    testing::internal::CaptureStderr();
    s.ReadXml(r.file, r.format);
    // rfind with position 0 checks that the message starts the captured text.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Read settings error:", 0), 0u);
    // These are the fresh defaults. The truncated file's 2000 Hz is not taken, so a failing read
    // changes nothing.
    EXPECT_DOUBLE_EQ(s.SampleRateHz, 1000);
    EXPECT_DOUBLE_EQ(s.PowerLossLimitLowWatt, 10);
    EXPECT_DOUBLE_EQ(s.MarginLimitLow, 1.01);
  }
}

TEST(AcqSettingsFileTest, MainsBelowOneHertzIsRejected) {
  TempDir dir;
  // Zero, below 1 Hz, negative and NaN mains values are all refused. The 600 samples confirm that
  // the phase still counts at 60 Hz.
  for (const char* mains : {"0", "0.5", "-50", "nan"}) {
    SCOPED_TRACE(mains);
    const auto file = dir.WriteFile(
        "m.xml", std::string("<Settings><BaseFreqHz>") + mains + "</BaseFreqHz></Settings>");
    AcqSettings s;
    s.BaseFreqHz = 60;
    testing::internal::CaptureStderr();
    s.ReadXml(file.string(), 0);
    // The captured output is only drained here, not checked.
    testing::internal::GetCapturedStderr();
    EXPECT_DOUBLE_EQ(s.BaseFreqHz, 60);
    EXPECT_EQ(s.GetPhaseSamples(kPhaseRes), 600);
  }
}

TEST(AcqSettingsFileTest, UnwritableFileReportsAnError) {
  testing::internal::CaptureStderr();
  // The directory does not exist, so the file cannot be opened for writing.
  AcqSettings().WriteXml("/nonexistent-dir/settings.xml", 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Write settings error:", 0), 0u);
}

}  // namespace

namespace {

std::string ReadText(const std::filesystem::path& file) {
  // Gives an empty string when the file cannot be opened.
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files no run can be measured with: each is refused with a message naming its field, and
// every setting stays as it was (the record holds the edited values throughout).
TEST(AcqSettingsFileTest, HostileValuesAreRefusedByNameAndChangeNothing) {
  struct Row {
    const char* legend;
    const char* element;  // a child of Settings
    const char* value;
    const char* field;  // named in the message
  };
  // Edited runs at 4500 Hz with 60 Hz mains. 0.001 s is shorter than a 1/60 s period, and 0.0001 s
  // is shorter than one 1/4500 s sample. An off time of 8.1 is just past the 8 taken below, and
  // "0.01 5 5" exceeds the longest window sum.
  const Row rows[] = {
      {"acquisition time NaN", "Acq_TimeSec", "nan", "Acq_TimeSec"},
      {"acquisition time inf", "Acq_TimeSec", "inf", "Acq_TimeSec"},
      {"acquisition time negative", "Acq_TimeSec", "-5", "Acq_TimeSec"},
      {"acquisition time zero", "Acq_TimeSec", "0", "Acq_TimeSec"},
      {"acquisition time below a mains period", "Acq_TimeSec", "0.001", "Acq_TimeSec"},
      {"acquisition time huge", "Acq_TimeSec", "1e9", "Acq_TimeSec"},
      {"delay NaN", "Acq_DelaySec", "NaN", "Acq_DelaySec"},
      {"delay negative", "Acq_DelaySec", "-0.1", "Acq_DelaySec"},
      {"delay below a sample", "Acq_DelaySec", "0.0001", "Acq_DelaySec"},
      {"delay huge", "Acq_DelaySec", "1e12", "Acq_DelaySec"},
      {"IP off time huge", "IP_OffTimeSec", "8.1", "IP_OffTimeSec"},
      {"AGC time huge", "AGC_TimeSec", "1e6", "AGC_TimeSec"},
      {"IP windows NaN", "IP_WindowSecList", "nan nan", "IP_WindowSecList"},
      {"IP window inf", "IP_WindowSecList", "0.01 inf", "IP_WindowSecList"},
      {"IP window negative", "IP_WindowSecList", "0.01 -0.02", "IP_WindowSecList"},
      {"IP window of no sample", "IP_WindowSecList", "0.01 0", "IP_WindowSecList"},
      {"IP windows huge", "IP_WindowSecList", "0.01 5 5", "IP_WindowSecList"},
      {"sample rate NaN", "SampleRateHz", "nan", "SampleRateHz"},
      {"sample rate zero", "SampleRateHz", "0", "SampleRateHz"},
      {"sample rate negative", "SampleRateHz", "-1000", "SampleRateHz"},
      {"sample rate huge", "SampleRateHz", "1e12", "SampleRateHz"},
      {"mains huge", "BaseFreqHz", "400", "BaseFreqHz"},
      {"minimum stacks zero", "StackLimitsLow", "0", "StackLimitsLow"},
      {"minimum stacks negative", "StackLimitsLow", "-3", "StackLimitsLow"},
      {"minimum stacks huge", "StackLimitsLow", "1000000000", "StackLimitsLow"},
      {"maximum stacks zero", "StackLimitsHigh", "0", "StackLimitsHigh"},
      {"measure mode", "MeasureMode", "9", "MeasureMode"},
      {"current limit inf", "CurrentLimitHighAmpere", "inf", "CurrentLimitHighAmpere"},
      {"voltage limit negative", "VoltageLimitHighVolt", "-600", "VoltageLimitHighVolt"},
  };
  TempDir dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    const auto file = dir.WriteFile("h.xml", std::string("<Settings><") + r.element + ">" +
                                                 r.value + "</" + r.element + "></Settings>");
    AcqSettings s = Edited();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.ReadXml(file.string(), 0));
    const std::string printed = testing::internal::GetCapturedStderr();
    // The message must start with the prefix, then the field, then " = ", with no space after the
    // colon.
    EXPECT_EQ(0u, printed.rfind(std::string("Read settings error:") + r.field + " = ", 0))
        << printed;
    // Every stored setting as before: the files written from both are the same.
    Edited().WriteXml((dir / "before.xml").string(), 0);
    s.WriteXml((dir / "after.xml").string(), 0);
    EXPECT_EQ(ReadText(dir / "before.xml"), ReadText(dir / "after.xml"));
  }
}

// The longest settings the pages offer are taken; the same file in JSON too.
TEST(AcqSettingsFileTest, TheLongestSettingsThePagesOfferAreTaken) {
  TempDir dir;
  // The 20 windows of 0.4 s after the leading 0 sum to 8 s, the same as the longest off time.
  // Stacks go up to 300 and both times up to 4.1 s.
  const auto file = dir.WriteFile(
      "long.xml",
      "<Settings><Acq_DelaySec>4.1</Acq_DelaySec><Acq_TimeSec>4.1</Acq_TimeSec>"
      "<IP_OffTimeSec>8</IP_OffTimeSec><StackLimitsLow>300</StackLimitsLow>"
      "<StackLimitsHigh>300</StackLimitsHigh><MeasureMode>1</MeasureMode>"
      "<IP_WindowSecList>0 0.4 0.4 0.4 0.4 0.4 0.4 0.4 0.4 0.4 0.4 0.4 0.4 0.4 0.4 0.4 0.4 0.4 "
      "0.4 0.4 0.4</IP_WindowSecList></Settings>");
  AcqSettings s;
  EXPECT_TRUE(s.ReadXml(file.string(), 0));
  EXPECT_DOUBLE_EQ(4.1, s.Acq_TimeSec);
  EXPECT_EQ(300, s.StackLimitsLow);
  EXPECT_EQ(21u, s.IP_WindowSecList.size());
  // After a successful read, no value is recorded as refused.
  EXPECT_TRUE(s.RefusedValue().empty());
  // One window more than the page offers is refused.
  const auto more =
      dir.WriteFile("more.xml",
                    "<Settings><IP_WindowSecList>0 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1 "
                    "0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1</IP_WindowSecList></Settings>");
  testing::internal::CaptureStderr();
  // 22 windows are refused, and the list keeps the 21 from the previous read.
  EXPECT_FALSE(s.ReadXml(more.string(), 0));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(21u, s.IP_WindowSecList.size());
}

// A file beyond the size limit is not read to its end: /dev/zero never ends.
TEST(AcqSettingsFileTest, AFileBeyondTheSizeLimitIsRefusedUnread) {
  TempDir dir;
  // The comment alone is kMaxSettingsFileBytes long, so the whole file exceeds the limit.
  const auto big = dir.WriteFile(
      "big.xml", "<Settings><Acq_TimeSec>1</Acq_TimeSec><!--" +
                     std::string(AcqSettings::kMaxSettingsFileBytes, 'x') + "--></Settings>");
  for (const std::string& file : {big.string(), std::string("/dev/zero")}) {
    SCOPED_TRACE(file);
    AcqSettings s;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.ReadXml(file, 0));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, printed.find("is larger than")) << printed;
    // 0.5 is the default. The big file's 1 s was not taken, because the file is refused before
    // being read through.
    EXPECT_DOUBLE_EQ(0.5, s.Acq_TimeSec);
  }
}

TEST(AcqSettingsTest, SampleCountsOfHugeOrUndefinedTimesStayInRange) {
  AcqSettings s;
  // Huge times clamp to INT_MAX samples, and NaN and huge negative times clamp to one sample.
  EXPECT_EQ(std::numeric_limits<int>::max(), s.SecondsToSamples(1e12));
  EXPECT_EQ(1, s.SecondsToSamples(std::nan("")));
  EXPECT_EQ(1, s.SecondsToSamples(-1e12));
  // nan, inf and -inf are dropped like other non-numbers; only the finite windows remain.
  s.ParseIpWindows("0.01 nan inf -inf 0.02");
  EXPECT_EQ((std::vector<double>{0.01, 0.02}), s.IP_WindowSecList);
}

}  // namespace
