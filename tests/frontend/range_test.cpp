// Ranges: conversion and its clamp, margins, one automatic-ranging step, the description
// line and the calibration keys in a configuration file.
#include "frontend/range.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>

#include <cmath>
#include <limits>

#include "core/config.h"
#include "frontend/test_range.h"
#include "support/temp_dir.h"

namespace {

// Each case divides the value by the factor, adds the offset unless it is suppressed, truncates
// toward zero and clamps to -8388608..8388607. For example, 10 / 0.5 + 100 = 120, or 20 without
// the offset. A zero factor gives an infinite quotient that clamps, and zero over zero gives 0.
TEST(ScaleOffset, ValueToCodeTruncatesAndClampsTo24Bits) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* legend;
    double factor, offset, value;
    bool noOffset;
    int code;
  } cases[] = {
      {"just above the top, rounded down", 1.0, 0, 8388607.4, false, 8388607},
      {"one beyond the top: the top is 8388607", 1.0, 0, 8388608.0, false, 8388607},
      {"the bottom itself", 1.0, 0, -8388608.0, false, -8388608},
      {"far below the bottom", 1.0, 0, -1e12, false, -8388608},
      {"positive fraction truncates toward zero", 1.0, 0, 2.9, false, 2},
      {"negative fraction truncates toward zero", 1.0, 0, -2.9, false, -2},
      {"factor and offset", 0.5, 100, 10.0, false, 120},
      {"offset suppressed", 0.5, 100, 10.0, true, 20},
      {"offset pushes beyond the top", 1.0, 10, 8388600.0, false, 8388607},
      {"zero factor: infinite quotient clamped", 0.0, 0, 1.0, false, 8388607},
      {"zero factor, negative value", 0.0, 0, -1.0, false, -8388608},
      {"zero factor, zero value: not a number gives 0", 0.0, 0, 0.0, false, 0},
      {"not a number in gives 0", 1.0, 0, nan, false, 0},
      {"infinite value", 1.0, 0, -inf, false, -8388608},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const ScaleOffset conversion(c.factor, c.offset);
    EXPECT_EQ(c.code, conversion.ToCode(c.value, c.noOffset));
  }
}

// Decoding removes the offset before scaling: (100 - 10) * 0.5 = 45, while without the offset 100
// * 0.5 = 50. ScaleValue does the same for fractional codes: (-0.5 - 10) * 0.5 = -5.25.
TEST(Range, CodeToValueWithAndWithoutOffset) {
  TestRange range(0, 0x231, 0.5, 100);
  range.conversion.SetOffset(10);
  EXPECT_DOUBLE_EQ(45.0, range.RawToValue(100, false));
  EXPECT_DOUBLE_EQ(50.0, range.RawToValue(100, true));
  EXPECT_DOUBLE_EQ(-5.25, range.ScaleValue(-0.5, false));
  EXPECT_DOUBLE_EQ(-0.25, range.ScaleValue(-0.5, true));
  // Back again: the inverse of the conversion.
  EXPECT_EQ(100, range.ValueToCode(45.0, false));
}

TEST(Range, MarginsCountAsInside) {
  // The last constructor argument acts as the code limit here, so codes from -100 to 100 inclusive
  // count as inside.
  TestRange range(0, 1, 1.0, 100);
  for (int code : {-100, 0, 100}) EXPECT_FALSE(range.IsOutside(code)) << code;
  for (int code : {-101, 101}) EXPECT_TRUE(range.IsOutside(code)) << code;
  EXPECT_TRUE(range.HoldsValue(100.9));  // truncated to 100
  EXPECT_FALSE(range.HoldsValue(101.0));
}

// The agc state decides acceptance. TestedOK accepts held values and drops to TestedAOFR on the
// first value outside. TestedAccept takes anything and stays unchanged, TestedOFR refuses even 0,
// and NotTested also turns into TestedAOFR on an outside value.
TEST(Range, AcceptsValueStepsTheAgcState) {
  TestRange range(0, 1, 1.0, 100);
  range.SetAgcState(TestedOK);
  EXPECT_TRUE(range.AcceptsValue(50));
  EXPECT_EQ(TestedOK, range.agcState);
  EXPECT_FALSE(range.AcceptsValue(500));
  EXPECT_EQ(TestedAOFR, range.agcState);
  // Out of range once is out of range for the rest of the run, even for a value it holds.
  EXPECT_FALSE(range.AcceptsValue(50));
  EXPECT_EQ(TestedAOFR, range.agcState);

  range.SetAgcState(TestedAccept);
  EXPECT_TRUE(range.AcceptsValue(1e9));
  EXPECT_EQ(TestedAccept, range.agcState);
  range.SetAgcState(TestedOFR);
  EXPECT_FALSE(range.AcceptsValue(0));
  range.SetAgcState(NotTested);
  EXPECT_FALSE(range.AcceptsValue(-101));
  EXPECT_EQ(TestedAOFR, range.agcState);
}

TEST(Range, DescriptionLine) {
  // The full-scale figure is the code limit times the factor, 2000 * 0.001 = 2.000. Names that
  // AgcStateName pads with a trailing space leave two spaces before FSR, and states such as 5 or
  // -1 give "Unknown AGC state".
  TestRange range(3, 0x231, 0.001, 2000);
  range.SetAgcState(TestedOK);
  EXPECT_EQ("CH03 Rid=0x0231 State=TestedOK  FSR= 2.000 [-2.000, 2.000] [   -2000,    2000]",
            range.Describe());
  const struct {
    int state;
    const char* text;
  } names[] = {{NotTested, "NotTested"},       {TestedOK, "TestedOK "},
               {TestedAccept, "TestedAccept"}, {TestedOFR, "TestedOFR "},
               {TestedAOFR, "TestedAOFR "},    {5, "Unknown AGC state"},
               {-1, "Unknown AGC state"}};
  for (const auto& n : names) EXPECT_EQ(n.text, AgcStateName(n.state)) << n.state;
}

// Each test points the global configuration at a file in its own temporary directory and closes it
// afterwards.
class RangeCalibrationKeys : public ::testing::Test {
 protected:
  void SetUp() override { OpenConfig(wxString(file_.string())); }
  void TearDown() override { CloseConfig(); }

  // The file's entry as written, read by a configuration of its own.
  wxString Written(const wxString& key) {
    // A separate file configuration reads the file itself rather than the global configuration's
    // state, and "<missing>" marks an absent key.
    wxFileConfig alone(wxEmptyString, wxEmptyString, file_.string(), wxEmptyString,
                       wxCONFIG_USE_LOCAL_FILE);
    wxString value;
    return alone.Read(key, &value) ? value : wxString("<missing>");
  }

  TempDir dir_;
  std::filesystem::path file_ = dir_ / "quorvane.conf";
};

TEST_F(RangeCalibrationKeys, KeyLayout) {
  TestRange range(0, 0x231, 1.0, 100);
  // The channel appears as four decimal digits and the range id as uppercase hex without leading
  // zeros, so 0x231 becomes Range231.
  EXPECT_EQ("/Receiver/Channel0000_Range231/Offset", CalibrationConfigPath(range, "Offset"));
  TestRange monitor(13, 0xABC, 1.0, 100);
  EXPECT_EQ("/Receiver/Channel0013_RangeABC/Factor", CalibrationConfigPath(monitor, "Factor"));
}

TEST_F(RangeCalibrationKeys, MissingKeysKeepTheDefaultsAndAreWritten) {
  TestRange range(2, 0x41, 2.5e-6, 100);
  range.conversion.SetOffset(-3);
  range.LoadCalibration();
  EXPECT_DOUBLE_EQ(2.5e-6, range.conversion.GetFactor());
  EXPECT_DOUBLE_EQ(-3.0, range.conversion.GetOffset());
  // The global configuration is closed before Written reads the file, so both defaults must
  // already have been written there by LoadCalibration.
  CloseConfig();
  double factor = 0, offset = 0;
  EXPECT_TRUE(Written("/Receiver/Channel0002_Range41/Factor").ToCDouble(&factor));
  EXPECT_TRUE(Written("/Receiver/Channel0002_Range41/Offset").ToCDouble(&offset));
  EXPECT_DOUBLE_EQ(2.5e-6, factor);
  EXPECT_DOUBLE_EQ(-3.0, offset);
}

TEST_F(RangeCalibrationKeys, StoredCalibrationIsReadBackExactly) {
  // Values with more digits than six: a saved calibration must come back unrounded.
  const double factor = 1.2345678912345e-7;
  const double offset = -1234.56789;
  {
    TestRange range(0, 0x231, factor, 100);
    range.conversion.SetOffset(offset);
    range.SaveCalibration();
  }
  // Closing and reopening makes LoadCalibration read what SaveCalibration left in the file; the
  // saving range lived in its own scope and is gone by now.
  CloseConfig();
  OpenConfig(wxString(file_.string()));
  TestRange loaded(0, 0x231, 1.0, 100);
  loaded.LoadCalibration();
  EXPECT_EQ(factor, loaded.conversion.GetFactor());
  EXPECT_EQ(offset, loaded.conversion.GetOffset());

  // Another channel or range id has keys of its own.
  TestRange other(1, 0x231, 1.0, 100);
  other.LoadCalibration();
  EXPECT_EQ(1.0, other.conversion.GetFactor());
  EXPECT_EQ(0.0, other.conversion.GetOffset());
}

// A Factor that does not parse leaves 0.25 in place while the valid Offset beside it is still
// read, so each key is loaded on its own.
TEST_F(RangeCalibrationKeys, UnreadableValueLeavesTheFieldAsItWas) {
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write("/Receiver/Channel0000_Range1/Factor", "not a number");
    wxConfigBase::Get()->Write("/Receiver/Channel0000_Range1/Offset", "7.5");
  }
  TestRange range(0, 1, 0.25, 100);
  range.LoadCalibration();
  EXPECT_DOUBLE_EQ(0.25, range.conversion.GetFactor());
  EXPECT_DOUBLE_EQ(7.5, range.conversion.GetOffset());
}

}  // namespace
