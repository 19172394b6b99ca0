/*
 * Tests Exception and its derived types: each constructor prints an announcement to stderr, the
 * getters return what was passed in, and Log hands one row to the hook set with
 * SetExceptionLogHook. RecordRow collects those rows in a file-level vector; the fixture empties
 * it and installs the hook in SetUp, and removes the hook in TearDown, so no test sees another's
 * rows.
 */
#include "core/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LoggedRow {
  int source;
  std::string sourceId, text, data;
};
std::vector<LoggedRow> rows;

void RecordRow(int source, const wxString& sourceId, const wxString& text, const wxString& data) {
  rows.push_back({source, sourceId.ToStdString(), text.ToStdString(), data.ToStdString()});
}

class ExceptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rows.clear();
    SetExceptionLogHook(&RecordRow);
  }
  void TearDown() override { SetExceptionLogHook(nullptr); }
};

TEST_F(ExceptionTest, AnnouncesTextAndCodeInFourHexDigitsAtLeast) {
  struct Case {
    const char* legend;
    int code;
    const char* expected;
  } cases[] = {
      {"small code padded", 5, "***Exception*** Boom 0x0005\n"},
      {"zero", 0, "***Exception*** Boom 0x0000\n"},
      {"wider than four digits in full", 0x12345, "***Exception*** Boom 0x12345\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ::testing::internal::CaptureStderr();
    // The constructor prints, so capture starts before it.
    Exception e(EXC_SOURCE_TRANSMITTER, 2, c.code, "Boom");
    EXPECT_EQ(c.expected, ::testing::internal::GetCapturedStderr());
    EXPECT_EQ(EXC_SOURCE_TRANSMITTER, e.GetSource());
    EXPECT_EQ(2, e.GetParam());
    EXPECT_EQ(c.code, e.GetCode());
    EXPECT_FALSE(e.IsLogged());
  }
}

TEST_F(ExceptionTest, SoftwareExceptionNamesFileAndLineAndPrintsBaseLineFirst) {
  ::testing::internal::CaptureStderr();
  // The text becomes "Software exception: sequencer:1833:T" with code 0; the base line is printed
  // before the file-and-line line.
  SoftwareException e("sequencer", 1833, true, "T");
  EXPECT_EQ(
      "***Exception*** Software exception: sequencer:1833:T 0x0000\n"
      "***Software Exception*** FILE:sequencer LINE:1833\n",
      ::testing::internal::GetCapturedStderr());
  EXPECT_EQ("Software exception: sequencer:1833:T", e.GetText());
  EXPECT_EQ(1, e.GetSource());
  EXPECT_EQ(0, e.GetCode());
  EXPECT_EQ(1833, e.GetLine());
  EXPECT_TRUE(e.GetFlag());
}

TEST_F(ExceptionTest, LogWritesOneRowAcrossRethrows) {
  try {
    try {
      throw NoContact(EXC_SOURCE_TRANSMITTER, 0x4, 0x44, "No contact");
    } catch (Exception& e) {
      e.Log();
      // A bare rethrow keeps the thrown object, so the outer handler sees it already marked as
      // logged.
      throw;
    }
  } catch (TxChannelException& e) {
    EXPECT_TRUE(e.IsLogged());
    // The second Log finds it logged and writes no row, leaving exactly one.
    e.Log();
  }
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(EXC_SOURCE_TRANSMITTER, rows[0].source);
  EXPECT_EQ("", rows[0].sourceId);
  EXPECT_EQ("No contact", rows[0].text);
  EXPECT_EQ("", rows[0].data);
}

TEST_F(ExceptionTest, LogWithoutEventLogIsSilentButMarksLogged) {
  SetExceptionLogHook(nullptr);
  AcqError e(EXC_SOURCE_RECEIVER, "acq", false);
  // Log marks it logged even when no hook receives the row.
  e.Log();
  EXPECT_TRUE(e.IsLogged());
  EXPECT_TRUE(rows.empty());
}

TEST_F(ExceptionTest, SwitchErrorCarriesDeviceKindAsParam) {
  // The last three arguments are the switch id, units found and units needed; the switch id is
  // also the param.
  SwitchError e(EXC_SOURCE_SWITCH, 0, "KM20-32 missing. 1 of 2 unit(s) found\n", 2, 1, 2);
  EXPECT_EQ(2, e.GetParam());
  EXPECT_EQ(2, e.GetSwitchId());
  EXPECT_EQ(1, e.GetUnitsFound());
  EXPECT_EQ(2, e.GetUnitsNeeded());
}

}  // namespace
