// A/D ranges and the converter registers derived from them: flag words, full scale and input
// impedance of the input networks, margins and conversion, descriptions, data-rate codes and
// the register values a channel's range gives. No device: the converter objects find none.
#include <gtest/gtest.h>
#include <wx/config.h>

#include <cmath>

#include "core/config.h"
#include "frontend/adc1256.h"
#include "support/temp_dir.h"

namespace {

// Gives every test its own configuration files in a temporary directory. It also forgets the
// converter's cached hardware configuration both before and after each test, so a board version or
// range setting written by one test cannot reach the next.
class AdcRangeTest : public testing::Test {
 protected:
  void SetUp() override {
    OpenConfig(wxString((dir_ / "quorvane.conf").string()),
               wxString((dir_ / "no_global.conf").string()));
    Adc1256::ForgetHardwareConfig();
  }
  void TearDown() override {
    CloseConfig();
    Adc1256::ForgetHardwareConfig();
  }

  // The config lock is released before the cache is forgotten, so a converter made after this call
  // sees the new version.
  static void SetConnectionBoardVersion(long version) {
    {
      wxMutexLocker lock(ConfigMutex);
      wxConfigBase::Get()->Write("/HW/ConnectionBoardVersion", version);
    }
    Adc1256::ForgetHardwareConfig();
  }

  // A converter object without a device; its open failure and the version line are dropped.
  static std::unique_ptr<Adc1256> MakeAdc(int index) {
    // Both streams are captured and their text is thrown away, so the failed open and the version
    // line do not clutter the test output.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto adc = std::make_unique<Adc1256>(kAdcBusDevicePath, index);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return adc;
  }

  TempDir dir_;
};

// The expected words show the layout. The four switches S1 to S4 are 0x100 to 0x800, the buffer is
// bit 0 and the PGA code sits at bits 4 to 6. The own-multiplexer flag is 0x40000, with the
// negative input at bits 12 to 14 and the positive input at bits 15 to 17. In the last case PGA 9
// and input 9 keep 1, and input 15 keeps 7.
TEST_F(AdcRangeTest, FlagWordFromDescriptor) {
  const struct {
    const char* legend;
    Adc1256RangeDescriptor descriptor;
    uint32_t flags;
  } cases[] = {
      {"S3 and S4", {false, false, true, true, 0, false, false, 0, 0}, 0x0C00},
      {"PGA 32 with buffer", {false, false, false, false, 5, true, false, 0, 0}, 0x0051},
      {"own multiplexer 2/3", {false, false, false, false, 0, false, true, 2, 3}, 0x53000},
      {"inputs without own multiplexer are ignored",
       {true, false, false, false, 0, false, false, 2, 3},
       0x0100},
      {"PGA code and inputs keep three bits",
       {false, true, false, false, 9, false, true, 9, 15},
       0x40200 | (1 << 4) | (1 << 15) | (7 << 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.flags, Adc1256Range::FlagWord(c.descriptor));
  }
}

TEST_F(AdcRangeTest, FullScaleAndInputImpedanceOfTheInputNetworks) {
  const struct {
    const char* legend;
    int channel;
    uint32_t flags;
    double fullScale;
    double impedance;  // 0: not checked
  } cases[] = {
      {"measuring, S3+S4", 3, 0x0C00, 5.0, 1.2e13},
      {"measuring, S2", 3, 0x0200, 15.106, 28.4e6},
      {"measuring, S1", 3, 0x0100, 1020.67, 19.09e6},
      {"voltage monitor 1/10", 12, 0x0000, 50, 0},
      {"voltage monitor 1/100", 12, 0x0400, 500, 0},
      {"voltage monitor 1/1000", 12, 0x0800, 5000, 0},
      {"current monitor x100 inputs", 13, 0x53000, 0.5, 0},
      {"current monitor PGA 32", 13, 0x0051, 1.5625, 0},
      {"current monitor", 13, 0x0000, 50, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Constructing a buffered range prints a margin note, so stdout is captured around the
    // construction.
    testing::internal::CaptureStdout();
    const Adc1256Range range(c.channel, c.flags);
    testing::internal::GetCapturedStdout();
    // The tolerance is relative: for the 15.106 full scale it is about ±0.003.
    EXPECT_NEAR(c.fullScale, range.FullScale(), c.fullScale * 2e-4);
    if (c.impedance > 0) {
      EXPECT_NEAR(c.impedance, range.InputImpedance(), c.impedance * 2e-3);
    }
  }
}

// In these cases the symmetric unbuffered margin is 7969177 and the unsymmetric one is 3984588.
// With the buffer on, the margin is a fifth of the matching value, truncated: 7969177 becomes
// 1593835 and 3984588 becomes 796917.
TEST_F(AdcRangeTest, MarginsAndConversionFollowSymmetryAndBuffer) {
  const struct {
    const char* legend;
    int channel;
    uint32_t flags;
    int margin;
    const char* printed;
  } cases[] = {
      {"measuring without S4: symmetric", 3, 0x0200, 7969177, ""},
      {"measuring with S4: not symmetric", 3, 0x0C00, 3984588, ""},
      {"monitor: not symmetric", 12, 0x0400, 3984588, ""},
      {"monitor with buffer", 13, 0x0051, 796917, "*** Buffer ON Margin calc ***\n"},
      {"measuring with buffer, symmetric", 3, 0x0201, 1593835,
       "*** Buffer ON Margin calc SYMETRIC CHANNEL***\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    testing::internal::CaptureStdout();
    const Adc1256Range range(c.channel, c.flags);
    // Only buffered ranges print a note, so the empty expectations also check that nothing else is
    // printed.
    EXPECT_EQ(c.printed, testing::internal::GetCapturedStdout());
    EXPECT_EQ(c.margin, range.highMargin);
    EXPECT_EQ(-c.margin, range.lowMargin);
    EXPECT_DOUBLE_EQ(0.0, range.conversion.GetOffset());
    // The derived conversion is the full scale per 2^23 codes with no offset; the 5 V range gives
    // about 5.96e-7 V per code.
    EXPECT_DOUBLE_EQ(range.FullScale() / 8388608.0, range.conversion.GetFactor());
  }
}

// The stored calibration is keyed by the four-digit channel number and the range word in hex, here
// channel 3 and 0xC00. Its values are written as strings.
TEST_F(AdcRangeTest, StoredCalibrationReplacesTheDerivedConversion) {
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write("/Receiver/Channel0003_RangeC00/Factor", "2.5e-06");
    wxConfigBase::Get()->Write("/Receiver/Channel0003_RangeC00/Offset", "12");
  }
  const Adc1256Range calibrated(3, 0x0C00);
  EXPECT_DOUBLE_EQ(2.5e-6, calibrated.conversion.GetFactor());
  EXPECT_DOUBLE_EQ(12.0, calibrated.conversion.GetOffset());
  // A given conversion wins; margins still come from the flag word.
  const Adc1256Range given(3, 0x0C00, ScaleOffset(1.0, 0.0));
  EXPECT_DOUBLE_EQ(1.0, given.conversion.GetFactor());
  EXPECT_EQ(3984588, given.highMargin);
  // Without a range id there is no flag word to take margins from, so the high margin is 0.
  const Adc1256Range none(3, Range::kNoRangeId, ScaleOffset(1.0, 0.0));
  EXPECT_EQ(0, none.highMargin);
}

// Each description is checked by its ending only, and its start must be exactly what the base
// Range::Describe gives.
TEST_F(AdcRangeTest, DescriptionsNameSwitchesOrMonitor) {
  const struct {
    const char* legend;
    int channel;
    uint32_t flags;
    const char* ending;
  } cases[] = {
      {"measuring, S3+S4", 3, 0x0C00, "     S3 Low  S4 100 Ohm pga=0 b=0 Z=1.2e+13ohm"},
      {"measuring, S1", 0, 0x0100, "S1 9.4K          pga=0 b=0 Z=1.90935e+07ohm"},
      {"voltage monitor 1/100", 12, 0x0400, " Monitor U 1/100 pga=0 b=0"},
      {"voltage monitor 1/1000", 12, 0x0800, " Monitor U 1/1000 pga=0 b=0"},
      {"current monitor", 13, 0x0051, " Monitor I *0.1 single range pga=5 b=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    testing::internal::CaptureStdout();
    const Adc1256Range range(c.channel, c.flags);
    testing::internal::GetCapturedStdout();
    const std::string text = range.Describe().utf8_string();
    const std::string ending = c.ending;
    // Guards the substr below: with text shorter than the ending, the start position would wrap
    // around and substr would throw.
    ASSERT_GE(text.size(), ending.size()) << text;
    EXPECT_EQ(ending, text.substr(text.size() - ending.size())) << text;
    EXPECT_EQ(0u, text.find(range.Range::Describe().utf8_string()));
  }
}

// Exact rates find their row, and 1050 still finds the row of 1000. A rate of 1200, or one below
// 2.5 or above 30000, finds no row and gives -1.
TEST_F(AdcRangeTest, DataRateCodeFindsTheTableRow) {
  const struct {
    double sps;
    int code;
  } cases[] = {{2000, 0xB0}, {1000, 0xA1},  {1050, 0xA1}, {2.5, 0x03}, {0.5, -1},
               {-3, -1},     {30000, 0xF0}, {1200, -1},   {40000, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sps);
    EXPECT_EQ(c.code, Adc1256::DataRateCode(c.sps));
  }
}

// In these cases the converter select word is 0x4000 with bit "index" set, and the EEPROM word is
// 0x8000 with the same bit, so channel 12 gives 0x5000 and 0x9000. Indices 16 and 18 select only
// an EEPROM (0x8001 and 0x8004), and index 14 selects nothing. Board version 1 gives the voltage
// monitor fixed outputs 0x03, gives the current monitor 0x0C instead of 0x0F, and moves its
// default negative input from 1 to 2.
TEST_F(AdcRangeTest, ChannelsGetTheirRangesSelectWordsAndFixedOutputs) {
  const struct {
    const char* legend;
    long version;
    int index;
    int adcSelect, eepromSelect;
    std::vector<uint32_t> ranges;
    uint32_t defaultRange;
    int defaultNsel, ioFixedMask;
  } cases[] = {
      {"measuring channel", 2, 3, 0x4008, 0x8008, {0x0C00, 0x0200, 0x0100}, 0x0C00, 1, 0},
      {"voltage monitor, version 2", 2, 12, 0x5000, 0x9000, {0x0000, 0x0400, 0x0800}, 0x0800, 1, 0},
      {"voltage monitor, version 1",
       1,
       12,
       0x5000,
       0x9000,
       {0x0000, 0x0400, 0x0800},
       0x0800,
       1,
       0x03},
      {"current monitor, version 2", 2, 13, 0x6000, 0xA000, {0x0000}, 0x0000, 1, 0x0F},
      {"current monitor, version 1", 1, 13, 0x6000, 0xA000, {0x0000}, 0x0000, 2, 0x0C},
      {"CPU board EEPROM", 2, 16, 0, 0x8001, {}, 0x0C00, 1, 0},
      {"connection board EEPROM", 2, 18, 0, 0x8004, {}, 0x0C00, 1, 0},
      {"beyond the boards", 2, 14, 0, 0, {}, 0x0C00, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each case writes its version before making its converter, so the new converter is built for
    // that version.
    SetConnectionBoardVersion(c.version);
    auto adc = MakeAdc(c.index);
    EXPECT_EQ(c.adcSelect, adc->GetAdcSelect());
    EXPECT_EQ(c.eepromSelect, adc->GetEepromSelect());
    ASSERT_EQ(static_cast<int>(c.ranges.size()), adc->GetRangeCount());
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(c.ranges[i], adc->GetRange(static_cast<unsigned>(i))->rangeId);
    }
    EXPECT_EQ(c.defaultRange, adc->GetDefaultRangeId());
    EXPECT_EQ(c.defaultNsel, adc->GetDefaultNsel());
    EXPECT_EQ(c.ioFixedMask, adc->GetIoFixedMask());
  }
}

// The flag stays set for both versions and only the board version changes. The extra range comes
// first: the buffered PGA-32 word 0x0051 on version 1 and the own-multiplexer word 0x53000 on
// version 2, followed by the single range 0x0000.
TEST_F(AdcRangeTest, LowCurrentRangeComesFirstWhenConfigured) {
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write("/HW/UseLowADCIRange", 1L);
  }
  for (long version : {1L, 2L}) {
    SCOPED_TRACE(version);
    SetConnectionBoardVersion(version);
    auto adc = MakeAdc(13);
    ASSERT_EQ(2, adc->GetRangeCount());
    EXPECT_EQ(version == 1 ? 0x0051u : 0x53000u, adc->GetRange(0)->rangeId);
    EXPECT_EQ(0x0000u, adc->GetRange(1)->rangeId);
  }
}

// The registers follow the range word. Dio takes the switch bits 8 to 11 (0x0C00 gives 0x0C), and
// psel and nsel take the own-multiplexer inputs, or 0 and 1 without it. The fixed value 0x0B
// becomes the whole dio of the current monitor but leaves the voltage monitor at its switch bit
// 0x04. A rate with no table row (0.5) ends as drate 0x92.
TEST_F(AdcRangeTest, RegistersFromTheRange) {
  const struct {
    const char* legend;
    int index;
    uint32_t range;
    int ioFixedValues;
    double sampleRate;
    int psel, nsel, dio, pga, bufen, drate;
  } cases[] = {
      {"measuring default", 3, 0x0C00, 0, 2000, 0, 1, 0x0C, 0, 0, 0xB0},
      {"measuring S1 at 1000 Hz", 0, 0x0100, 0, 1000, 0, 1, 0x01, 0, 0, 0xA1},
      {"rate not in the table: 500 Hz", 0, 0x0200, 0, 0.5, 0, 1, 0x02, 0, 0, 0x92},
      {"current monitor: own multiplexer, fixed outputs", 13, 0x53000, 0x0B, 2000, 2, 3, 0x0B, 0, 0,
       0xB0},
      {"voltage monitor: switches only where not fixed", 12, 0x0400, 0x0B, 2000, 0, 1, 0x04, 0, 0,
       0xB0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    auto adc = MakeAdc(c.index);
    adc->SetIoFixedValues(c.ioFixedValues);
    adc->SetSampleRate(c.sampleRate);
    testing::internal::CaptureStdout();
    // A range the channel lacks is added with a unit conversion, so that SelectRange below can
    // make it current.
    if (!adc->FindRange(c.range)) {
      adc->AddRange(std::make_unique<Adc1256Range>(c.index, c.range, ScaleOffset(1, 0)));
    }
    adc->SelectRange(c.range, false, true);
    adc->ConfigFromRange();
    testing::internal::GetCapturedStdout();
    const Adc1256Shadow& shadow = adc->GetShadow();
    EXPECT_EQ(c.psel, shadow.psel);
    EXPECT_EQ(c.nsel, shadow.nsel);
    EXPECT_EQ(c.dio, shadow.dio);
    EXPECT_EQ(c.pga, shadow.pga);
    EXPECT_EQ(c.bufen, shadow.bufen);
    EXPECT_EQ(c.drate, shadow.drate);
    EXPECT_EQ(0, shadow.dir);
  }
}

// Even with no current range, ConfigFromRange prints a warning and takes the registers from the
// selected word: 0x0051 gives PGA 5 and the buffer on, with no switch bits.
TEST_F(AdcRangeTest, WithoutARangeTheSelectedIdStillGivesTheRegisters) {
  auto adc = MakeAdc(5);
  adc->SelectRange(0x0051, false, true);  // not one of the channel's ranges: none current
  ASSERT_EQ(nullptr, adc->GetCurrentRange());
  testing::internal::CaptureStdout();
  adc->ConfigFromRange();
  EXPECT_EQ("Warning adc05: (Null Range)\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ(5, adc->GetShadow().pga);
  EXPECT_EQ(1, adc->GetShadow().bufen);
  EXPECT_EQ(0, adc->GetShadow().dio);
}

// FromChannel copies the current range's channel, word, conversion and margin, with output off and
// data point -1. Here 7969177 is the symmetric margin of the 0x0200 range.
TEST_F(AdcRangeTest, PhaseRangeCopiesTheCurrentRange) {
  auto adc = MakeAdc(3);
  adc->SelectRange(0x0200, false, true);
  adc->GetCurrentRange()->conversion = ScaleOffset(3e-6, 7);
  const PhaseRange copy = Adc1256Range::FromChannel(*adc);
  EXPECT_EQ(3, copy.range.channel);
  EXPECT_EQ(0x0200u, copy.range.rangeId);
  EXPECT_DOUBLE_EQ(3e-6, copy.range.conversion.GetFactor());
  EXPECT_DOUBLE_EQ(7.0, copy.range.conversion.GetOffset());
  EXPECT_EQ(7969177, copy.range.highMargin);
  EXPECT_FALSE(copy.range.output);
  EXPECT_EQ(-1, copy.dataPointId);

  // No current range: unit conversion.
  adc->SelectRange(0x0051, false, true);
  testing::internal::CaptureStdout();  // the buffered range's margin note
  const PhaseRange none = Adc1256Range::FromChannel(*adc);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(1.0, none.range.conversion.GetFactor());
  // With no range to copy, the word still comes from the selection.
  EXPECT_EQ(0x0051u, none.range.rangeId);
}

// ConnectionBoardVersion prints the version on stderr. MuxText names both selected inputs by
// number, followed by the names they have on the given channel; an input number without a name
// prints as "?".
TEST_F(AdcRangeTest, MuxTextNamesTheInputs) {
  SetConnectionBoardVersion(2);
  testing::internal::CaptureStderr();
  Adc1256::ConnectionBoardVersion();
  EXPECT_EQ("Connection board version=2\n", testing::internal::GetCapturedStderr());
  Adc1256Shadow shadow;
  shadow.psel = 0;
  shadow.nsel = 1;
  EXPECT_EQ("AN0-AN1 P:<+IN>-N:<-IN>", Adc1256::MuxText(shadow, 3));
  shadow.psel = 2;
  shadow.nsel = 3;
  EXPECT_EQ("AN2-AN3 P:<I_MEAS_1x100>-N:<I_MEAS_0x100>", Adc1256::MuxText(shadow, 13));
  shadow.psel = 6;
  shadow.nsel = 15;  // beyond the inputs
  EXPECT_EQ("AN6-AN15 P:<+5V-N>-N:<?>", Adc1256::MuxText(shadow, 12));
}

}  // namespace
