// Measurement results: the channel entries and their lookups, the global last results, and
// storing a measure with its multimeter readings in one transaction on a real project.
#include "store/result.h"

#include <gtest/gtest.h>

#include <string>

#include "store/data_mgr.h"
#include "store/store_fixture.h"

namespace {

ValueRow Row(int channel, int datatypeId, int seqNum, double value, int dpid = 1) {
  ValueRow r;
  r.TaskID = 1;
  r.MeasureID = 5;
  r.DPID = dpid;
  r.Channel = channel;
  r.SeqNum = seqNum;
  r.DatatypeID = datatypeId;
  r.DataValue = value;
  r.N = 4;
  return r;
}

PendingExternalValuePtr Reading(const char* id, double mean, int kind, int phaseId, bool ok) {
  auto entry = std::make_shared<PendingExternalValue>();
  entry->Reading = std::make_shared<ExternalReading>();
  entry->Reading->InstrID = wxString::FromUTF8(id);
  entry->Reading->Mean = mean;
  entry->Reading->Kind = kind;
  entry->Reading->PhaseID = phaseId;
  entry->Reading->SampleCount = 10;
  entry->Reading->Ok = ok;
  entry->PhaseType = 2;
  entry->PhasePolarity = -1;
  entry->MeasureID = 5;
  return entry;
}

TEST(MeasureResultsTest, ChannelsGrowOnDemandAndLookupsOutsideThemAnswerEmpty) {
  MeasureResults results(5);
  results.EnsureChannel(14, 77);
  ASSERT_EQ(results.Channels.size(), 15u);
  for (int channel = 0; channel < 14; ++channel) {
    SCOPED_TRACE(channel);
    const ChannelResult& entry = results.Channels[channel];
    EXPECT_EQ(entry.DPID, 0);
    EXPECT_TRUE(entry.FirstElectrode.empty() && entry.SecondElectrode.empty());
    EXPECT_TRUE(entry.Values.empty());
    EXPECT_EQ(entry.Assignment.id, -1);
    EXPECT_EQ(entry.Assignment.pair, nullptr);
  }
  EXPECT_EQ(results.Channels[14].DPID, 77);
  // A smaller channel later does not shrink the vector.
  results.EnsureChannel(2, 9);
  EXPECT_EQ(results.Channels.size(), 15u);

  results.AddValue(3, Row(3, 2, 0, 100.0));
  results.AddValue(3, Row(3, 2, 0, 200.0));
  results.AddValue(3, Row(3, 3, 1, 7.0));
  ValueRow out = Row(0, 0, 0, -1.0);
  EXPECT_TRUE(results.GetValue(3, 2, out, 0));
  EXPECT_EQ(out.DataValue, 100.0);  // the first added of two alike
  out.DataValue = -1.0;
  EXPECT_FALSE(results.GetValue(3, 5, out, 0));
  EXPECT_FALSE(results.GetValue(3, 3, out, 2));
  EXPECT_EQ(out.DataValue, -1.0);  // untouched

  for (int channel : {-1, 15, 1000}) {
    SCOPED_TRACE(channel);
    EXPECT_FALSE(results.GetValue(channel, 2, out, 0));
    EXPECT_FALSE(results.HasElectrodes(channel));
    EXPECT_TRUE(results.GetFirstElectrodeName(channel).empty());
    EXPECT_TRUE(results.GetSecondElectrodeName(channel).empty());
    // Setters on a channel that was never made change nothing.
    results.AddValue(channel, Row(1, 2, 0, 1.0));
    results.SetChannelDatapoint(channel, 1);
  }
  EXPECT_EQ(results.Channels.size(), 15u);

  // An assignment without a pair leaves the names as they were.
  ResultAssignment assignment;
  assignment.id = 4;
  results.SetChannelElectrodes(3, &assignment, nullptr);
  EXPECT_EQ(results.Channels[3].Assignment.id, 4);
  EXPECT_FALSE(results.HasElectrodes(3));
}

TEST(MeasureResultsTest, PrintOfResultsWithoutRowsIsTheFirstAndLastLine) {
  MeasureResults results(12);
  results.EnsureChannel(3, 4);
  testing::internal::CaptureStdout();
  results.Print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Results  MID:12\n==============\n");
}

TEST(MeasureResultsTest, LastResultsAreWholeCopiesThatKeepTheirReadings) {
  PendingExternalValuePtr pending = Reading("DMM", 1.5, 1, 3, true);
  {
    MeasureResults results(42);
    results.EnsureChannel(1, 8);
    results.AddValue(1, Row(1, 2, 0, 55.0));
    results.Pending.push_back(pending);
    ASSERT_TRUE(results.SetLast());
  }
  // The analyzer lets go of its record; the copy still holds a valid one.
  pending.reset();
  MeasureResults last;
  ASSERT_TRUE(MeasureResults::GetLast(last));
  EXPECT_EQ(last.GetMeasureId(), 42);
  ValueRow out;
  EXPECT_TRUE(last.GetValue(1, 2, out, 0));
  EXPECT_EQ(out.DataValue, 55.0);
  ASSERT_EQ(last.Pending.size(), 1u);
  ASSERT_TRUE(last.Pending.front()->Reading);
  EXPECT_EQ(last.Pending.front()->Reading->Mean, 1.5);
  MeasureResults().SetLast();  // leave the empty state for other tests
}

class StoreResultsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    project_ = CreateProject("Results", "test");
    ASSERT_TRUE(project_);
    ASSERT_TRUE(project_->RebuildRecalcTable());
  }

  int Count(const char* sql) {
    return project_->GetDatabase().ExecuteScalar(wxString::FromUTF8(sql));
  }

  // Two channels of three rows and three readings, the second with a quote in its id.
  MeasureResults Measure() {
    MeasureResults results(5);
    results.EnsureChannel(0, 0);
    results.EnsureChannel(2, 1);
    for (int seq = 0; seq < 3; ++seq) {
      results.AddValue(0, Row(14, 6, seq, 0.1 * seq, 0));
      results.AddValue(2, Row(2, 2, seq, 100.0 + seq));
    }
    results.Pending.push_back(Reading("DMM-1", 0.5, 1, 11, true));
    results.Pending.push_back(Reading("Lab 'B' meter", 0.25, 6, 12, false));
    results.Pending.push_back(Reading("DMM-3", -2e-3, 1, 13, true));
    return results;
  }

  std::unique_ptr<Project> project_;
};

TEST_F(StoreResultsTest, ReadingsAndRowsAreStoredInOrderInOneTransaction) {
  MeasureResults results = Measure();
  PendingExternalValuePtr first = results.Pending.front();
  EXPECT_TRUE(StoreResults(results, *project_, 1, nullptr, false));

  EXPECT_TRUE(results.Pending.empty());
  EXPECT_FALSE(first->Reading);  // stored once, then released
  EXPECT_TRUE(project_->GetDatabase().GetAutoCommit());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DPV WHERE TaskID = 1 AND MeasureID = 5"), 6);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DPV_RECALC"), 0);
  for (const ChannelResult& channel : results.Channels)
    for (const ValueRow& row : channel.Values) EXPECT_GT(row.ID, 0);

  wxSQLite3ResultSet rows = project_->GetDatabase().ExecuteQuery(
      "SELECT TaskID, InstrID, MeasureID, PhaseID, PhaseType, PhasePolarity, DatatypeID, "
      "DataValue, DataSDev, Status, N FROM ExternalData ORDER BY ID");
  struct Expected {
    const char* id;
    int phaseId, datatypeId;
    double mean;
    int status;
  } expected[] = {
      {"DMM-1", 11, 1, 0.5, 0}, {"Lab 'B' meter", 12, 6, 0.25, 1}, {"DMM-3", 13, 1, -2e-3, 0}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.id);
    ASSERT_TRUE(rows.NextRow());
    EXPECT_EQ(rows.GetInt(0), 1);
    EXPECT_EQ(rows.GetAsString(1), wxString::FromUTF8(e.id));
    EXPECT_EQ(rows.GetInt(2), 5);
    EXPECT_EQ(rows.GetInt(3), e.phaseId);
    EXPECT_EQ(rows.GetInt(4), 2);
    EXPECT_EQ(rows.GetInt(5), -1);
    EXPECT_EQ(rows.GetInt(6), e.datatypeId);
    EXPECT_DOUBLE_EQ(rows.GetDouble(7), e.mean);
    EXPECT_EQ(rows.GetDouble(8), 0.0);
    EXPECT_EQ(rows.GetInt(9), e.status);
    EXPECT_EQ(rows.GetInt(10), 10);
  }
  EXPECT_FALSE(rows.NextRow());
}

TEST_F(StoreResultsTest, RecalculationWritesTheRecalcTable) {
  MeasureResults results = Measure();
  results.Pending.clear();
  EXPECT_TRUE(StoreResults(results, *project_, 1, nullptr, true));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DPV_RECALC"), 6);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DPV"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ExternalData"), 0);
}

TEST_F(StoreResultsTest, AFailingReadingRollsBackTheWholeMeasure) {
  project_->GetDatabase().ExecuteUpdate(
      "CREATE TRIGGER refuse_reading BEFORE INSERT ON ExternalData WHEN NEW.PhaseID = 12 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  MeasureResults results = Measure();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(StoreResults(results, *project_, 1, nullptr, false));
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("**** wxSQLite3 EXCEPTION"), std::string::npos) << printed;
  EXPECT_NE(printed.find("FILE:result:"), std::string::npos) << printed;
  EXPECT_TRUE(project_->GetDatabase().GetAutoCommit());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ExternalData"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DPV"), 0);
  // Nothing was stored: every reading is still pending and still held.
  ASSERT_EQ(results.Pending.size(), 3u);
  for (const PendingExternalValuePtr& entry : results.Pending) EXPECT_TRUE(entry->Reading);
}

// The caller retries a measure whose store failed under a new measure id: the failed attempt
// must leave no row behind, not even those that went in before the failing one.
TEST_F(StoreResultsTest, AFailingValueRowRollsBackTheWholeMeasure) {
  project_->GetDatabase().ExecuteUpdate(
      "CREATE TRIGGER refuse_row BEFORE INSERT ON DPV WHEN NEW.Channel = 2 AND NEW.SeqNum = 1 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  MeasureResults results = Measure();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(StoreResults(results, *project_, 1, nullptr, false));
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("**** wxSQLite3 EXCEPTION"), std::string::npos) << printed;
  EXPECT_TRUE(project_->GetDatabase().GetAutoCommit());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DPV"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ExternalData"), 0);
  EXPECT_EQ(results.Pending.size(), 3u);
}

// A live measure marks its data points in the transaction of its values: both are there, or
// (a full database, as a full disk) neither, and the reason says so.
TEST_F(StoreResultsTest, MarksGoInTheTransactionOfTheValuesOrNotAtAll) {
  constexpr int kNoPageLimit = 1073741823;
  project_->GetDatabase().ExecuteUpdate("INSERT INTO DP_ABMN (TaskID, DPKEY) VALUES (1, 'a');");
  const int dpid = Count("SELECT MAX(ID) FROM DP_ABMN");
  struct Case {
    const char* legend;
    bool full;
    bool stored;
    int rows;
    int ready;
    int links;
    const char* failure;
  };
  // Full first: rows deleted afterwards would leave free pages behind.
  const Case cases[] = {{"database full", true, false, 0, 0, 0, "disk full"},
                        {"room", false, true, 400, 1, 1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    project_->GetDatabase().ExecuteUpdate("DELETE FROM DPV; DELETE FROM DP_MEASURE;");
    project_->GetDatabase().ExecuteUpdate("UPDATE DP_ABMN SET Ready = 0;");
    // Full: no page beyond those in use, so the first insert that needs one fails as on a
    // full disk.
    const int pages = c.full ? Count("PRAGMA page_count") : kNoPageLimit;
    project_->GetDatabase().ExecuteScalar(wxString::Format("PRAGMA max_page_count = %d;", pages));
    // Enough rows to need new pages.
    MeasureResults results(5);
    results.EnsureChannel(2, dpid);
    for (int seq = 0; seq < 400; ++seq) results.AddValue(2, Row(2, 2, seq, 100.0 + seq, dpid));
    MeasuredMarks marks;
    marks.datapointIds = {dpid};
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.stored, StoreResults(results, *project_, 1, nullptr, false, &marks));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(project_->GetDatabase().GetAutoCommit());
    EXPECT_EQ(c.rows, Count("SELECT COUNT(*) FROM DPV"));
    EXPECT_EQ(c.ready,
              Count(("SELECT Ready FROM DP_ABMN WHERE ID = " + std::to_string(dpid)).c_str()));
    EXPECT_EQ(c.links, Count("SELECT COUNT(*) FROM DP_MEASURE WHERE MeasureID = 5"));
    EXPECT_EQ(wxString(c.failure), marks.failure);
  }
}

}  // namespace
