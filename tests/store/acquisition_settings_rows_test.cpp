// Acquisition settings in the settings tables of a project database and of the system
// database: round trips, rows added for missing keys, and the adjustments on reading.
#include <gtest/gtest.h>
#include <wx/config.h>

#include "core/config.h"
#include "core/database.h"
#include "core/settings.h"
#include "store/acquisition_settings_rows.h"
#include "support/temp_dir.h"

namespace {

// These values fill `key1` and `key2` of every `AcqSettings` row the tests read or write.
constexpr int kTask = 3;
constexpr int kSession = 9;

// Each test gets its own configuration file, a system database path inside the temporary
// directory, and a project database. `TearDown` closes the project before the configuration.
class AcqSettingsStorageTest : public testing::Test {
 protected:
  void SetUp() override {
    OpenConfig((dir_ / "quorvane.conf").string(), (dir_ / "no_global.conf").string());
    SetConfig("/Instrument/SystemDBPath", (dir_ / "system.db").string());
    project_.Open((dir_ / "project.db").string());
  }
  void TearDown() override {
    project_.Close();
    CloseConfig();
  }

  static void SetConfig(const char* key, const wxString& value) {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write(key, value);
  }

  // `Stored` returns the stored text, or `<missing>` when no row matches, so a comparison with an
  // expected value fails visibly.
  wxString Stored(const char* setting, int key2 = kSession) {
    wxSQLite3Statement st = project_.PrepareStatement(
        "SELECT Value FROM AcqSettings WHERE key1=? AND key2=? AND Setting=?");
    st.Bind(1, kTask);
    st.Bind(2, key2);
    st.Bind(3, wxString(setting));
    wxSQLite3ResultSet rows = st.ExecuteQuery();
    return rows.NextRow() ? rows.GetAsString(0) : wxString("<missing>");
  }

  void Store(const char* setting, const char* value) {
    { SettingsTable table(&project_, "AcqSettings", kTask, kSession); }  // creates the table
    wxSQLite3Statement st = project_.PrepareStatement(
        "INSERT OR REPLACE INTO AcqSettings (key1,key2,Setting,Value) VALUES (?,?,?,?)");
    st.Bind(1, kTask);
    st.Bind(2, kSession);
    st.Bind(3, wxString(setting));
    st.Bind(4, wxString(value));
    st.ExecuteUpdate();
  }

  TempDir dir_;
  Database project_;
};

// Loading from an empty scope keeps the record's defaults and writes a row for each missing key in
// short text form ("1000", "0.3"). Saving afterwards rewrites the rows with six decimals.
TEST_F(AcqSettingsStorageTest, EmptyScopeKeepsTheRecordAndGetsItsRows) {
  AcqSettings s;
  LoadAcqSettingsFromProject(s, &project_, kTask, kSession);
  EXPECT_DOUBLE_EQ(s.SampleRateHz, 1000);
  EXPECT_EQ(Stored("SampleRateHz"), "1000");
  EXPECT_EQ(Stored("Acq_DelaySec"), "0.3");
  EXPECT_EQ(Stored("IP_WindowSecList"), "0.01 0.02 0.02");
  EXPECT_EQ(Stored("AutoStack"), "1");
  EXPECT_EQ(Stored("LogShortNormal"), "1");
  SaveAcqSettingsToProject(s, &project_, kTask, kSession);
  EXPECT_EQ(Stored("SampleRateHz"), "1000.000000");
  EXPECT_EQ(Stored("Acq_DelaySec"), "0.300000");
  EXPECT_EQ(Stored("MeasureMode"), "2");
}

TEST_F(AcqSettingsStorageTest, RoundTripThroughProjectAndSystemDatabases) {
  AcqSettings saved;
  saved.SampleRateHz = 2000;
  saved.BaseFreqHz = 60;
  saved.IP_WindowSecList = {0.04, 0.1, 0.2};
  saved.MeasureMode = 1;
  saved.DoInitialAGC = true;
  saved.StackLimitsHigh = 8;
  saved.Fullwaveform = true;
  saved.LogCurves[9].direction = 3;
  saved.BoreholeStepDown = 5;

  // Session -1 serves as `key2` here, a scope separate from `kSession`.
  SaveAcqSettingsToProject(saved, &project_, kTask, -1);
  AcqSettings fromProject;
  LoadAcqSettingsFromProject(fromProject, &project_, kTask, -1);

  SaveDefaultAcqSettings(saved);
  const AcqSettings fromSystem = StoredDefaultAcqSettings();

  // Both copies must meet the same expectations. `MarginLimitLow` was never set and must come back
  // as 0. `LogCurves[9].enabled` is expected to read true even though only its direction was set.
  for (const AcqSettings* s : {static_cast<const AcqSettings*>(&fromProject), &fromSystem}) {
    SCOPED_TRACE(s == &fromProject ? "project" : "system");
    EXPECT_DOUBLE_EQ(s->SampleRateHz, 2000);
    EXPECT_DOUBLE_EQ(s->BaseFreqHz, 60);
    EXPECT_EQ(s->IP_WindowSecList, saved.IP_WindowSecList);
    EXPECT_EQ(s->MeasureMode, 1);
    EXPECT_TRUE(s->DoInitialAGC);
    EXPECT_EQ(s->StackLimitsHigh, 8);
    EXPECT_TRUE(s->Fullwaveform);
    EXPECT_EQ(s->LogCurves[9].direction, 3);
    EXPECT_TRUE(s->LogCurves[9].enabled);
    EXPECT_EQ(s->BoreholeStepDown, 5);
    EXPECT_DOUBLE_EQ(s->MarginLimitLow, 0.0);
  }
}

// Each row stores one raw text, loads with stderr captured and discarded, and checks how reading
// adjusted the value. For example, a stack limit of 500 is lowered to 300, and a power-loss high
// of 25 yields a low of 10.
TEST_F(AcqSettingsStorageTest, StoredTextsAreAdjustedOnReading) {
  struct Row {
    const char* legend;
    const char* setting;
    const char* value;
    void (*check)(const AcqSettings&);
  };
  const Row rows[] = {
      {"stack limit at most 300", "StackLimitsHigh", "500",
       [](const AcqSettings& s) { EXPECT_EQ(s.StackLimitsHigh, 300); }},
      {"power-loss low follows a small high", "PowerLossLimitHighWatt", "5",
       [](const AcqSettings& s) { EXPECT_DOUBLE_EQ(s.PowerLossLimitLowWatt, 5); }},
      {"power-loss low at most 10", "PowerLossLimitHighWatt", "25",
       [](const AcqSettings& s) { EXPECT_DOUBLE_EQ(s.PowerLossLimitLowWatt, 10); }},
      {"letters in the window list", "IP_WindowSecList", "0.01 abc 0.02",
       [](const AcqSettings& s) {
         EXPECT_EQ(s.IP_WindowSecList, (std::vector<double>{0.01, 0.02}));
       }},
      {"empty window list", "IP_WindowSecList", "",
       [](const AcqSettings& s) { EXPECT_TRUE(s.IP_WindowSecList.empty()); }},
      {"line breaks in the window list", "IP_WindowSecList", "0.01\n0.02\t0.03",
       [](const AcqSettings& s) { EXPECT_EQ(s.IP_WindowSecList.size(), 3u); }},
      {"a number that is none reads as 0", "Acq_TimeSec", "fast",
       [](const AcqSettings& s) { EXPECT_DOUBLE_EQ(s.Acq_TimeSec, 0.0); }},
      {"mains of 0 Hz is rejected", "BaseFreqHz", "0",
       [](const AcqSettings& s) { EXPECT_DOUBLE_EQ(s.BaseFreqHz, 50); }},
  };
  // Every row is stored under the same session, and earlier rows stay in the table, so each load
  // also sees the texts stored before it.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Store(r.setting, r.value);
    AcqSettings s;
    testing::internal::CaptureStderr();
    LoadAcqSettingsFromProject(s, &project_, kTask, kSession);
    testing::internal::GetCapturedStderr();
    r.check(s);
  }
}

// With no stored row, `SaveDetails` takes the configuration's value. Once loaded as true, a later
// configuration of "0" does not clear it.
TEST_F(AcqSettingsStorageTest, SaveDetailsComesFromTheConfigurationUnlessSet) {
  SetConfig("/DB/SaveDetails", "1");
  AcqSettings s;
  LoadAcqSettingsFromProject(s, &project_, kTask, kSession);
  EXPECT_TRUE(s.SaveDetails);

  SetConfig("/DB/SaveDetails", "0");
  LoadAcqSettingsFromProject(s, &project_, kTask, kSession);
  EXPECT_TRUE(s.SaveDetails);  // once set, it stays
}

// A `Database` that was never opened makes both load and save print the exception. The record's
// sample rate stays at 3750.
TEST_F(AcqSettingsStorageTest, DatabaseErrorsArePrintedAndChangeNothing) {
  Database closed;
  AcqSettings s;
  s.SampleRateHz = 3750;
  testing::internal::CaptureStderr();
  LoadAcqSettingsFromProject(s, &closed, kTask, kSession);
  SaveAcqSettingsToProject(s, &closed, kTask, kSession);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("**** wxSQLite3 EXCEPTION"), std::string::npos);
  EXPECT_NE(err.find("acqsettings"), std::string::npos);
  EXPECT_DOUBLE_EQ(s.SampleRateHz, 3750);
}

}  // namespace
