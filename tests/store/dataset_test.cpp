// Datasets on a real database file: which pairs a dataset takes, its name, and how
// excluding and restoring switch the Ready flags and log events.
#include "store/dataset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/log.h"
#include "store/project.h"
#include "store/store_fixture.h"

namespace {

// Converts to UTF-8 bytes so names and log texts compare with plain string literals, including
// non-ASCII ones, whatever the locale.
std::string U8(const wxString& text) { return std::string(text.utf8_str()); }

// Task 1 has data points 10 and 11, task 2 has data point 20. Measures 1 to 3 produced
// values: measure 1 on 10 (twice) and 20, measure 2 on 10 and 11, measure 3 on 11.
// Measure 4 produced nothing.
const char* const kRows[] = {
    "INSERT INTO Measures (ID) VALUES (1), (2), (3), (4);",
    "INSERT INTO DP_ABMN (ID, TaskID, Ready) VALUES (10, 1, 1), (11, 1, 1), (20, 2, 1);",
    "INSERT INTO DPV (TaskID, MeasureID, DPID) VALUES (1, 1, 10), (1, 1, 10), (2, 1, 20),"
    " (1, 2, 10), (1, 2, 11), (1, 3, 11);",
    "INSERT INTO DP_MEASURE (DPID, MeasureID, Ready) VALUES (10, 1, 1), (20, 1, 1), (10, 2, 1),"
    " (11, 2, 1), (11, 3, 1);",
};

// A project with the rows above whose event log writes into the same file.
class DatasetTest : public StoreTest {
 protected:
  // The schema must exist before the kRows inserts run; a failed open or schema creation stops the
  // test before any row is written.
  void SetUp() override {
    StoreTest::SetUp();
    const std::filesystem::path folder = dir_ / "survey";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(project_.OpenDirectory(wxString(folder.string())));
    ASSERT_TRUE(project_.CreateSchema());
    for (const char* sql : kRows) db().ExecuteUpdate(sql);
    SetLogProject(std::make_unique<Project>(project_));
  }
  void TearDown() override {
    project_.Close();
    StoreTest::TearDown();
  }
  Database& db() { return project_.GetDatabase(); }

  // Reads a dataset's (MeasureID, DPID) pairs sorted by measure, then by data point, so they
  // compare directly with the expected vectors whatever order the rows were inserted in.
  std::vector<std::pair<int, int>> Items(int datasetId) {
    wxSQLite3Statement st = db().PrepareStatement(
        "SELECT MeasureID, DPID FROM DatasetItems WHERE DataSetsId=? ORDER BY MeasureID, DPID;");
    st.Bind(1, datasetId);
    wxSQLite3ResultSet rs = st.ExecuteQuery();
    std::vector<std::pair<int, int>> items;
    while (rs.NextRow()) items.emplace_back(rs.GetInt(0), rs.GetInt(1));
    return items;
  }
  // Ready of data points 10, 11, 20 and of the pairs (10,1) (20,1) (10,2) (11,2) (11,3).
  std::string Flags() {
    // Digits follow ID order. For example, "101 11110" reads data points 10, 11 and 20 as ready,
    // not ready and ready, and only the fifth pair, (11,3), as not ready.
    std::string flags;
    wxSQLite3ResultSet rs = db().ExecuteQuery("SELECT Ready FROM DP_ABMN ORDER BY ID;");
    while (rs.NextRow()) flags += std::to_string(rs.GetInt(0));
    flags += " ";
    rs = db().ExecuteQuery("SELECT Ready FROM DP_MEASURE ORDER BY ID;");
    while (rs.NextRow()) flags += std::to_string(rs.GetInt(0));
    return flags;
  }
  struct Event {
    std::string what;
    int sourceType;
    std::string sourceId;
    int eventClass;
    std::string eventClassId;
  };
  // Log rows come back in ID order, that is, the order the events were written; text columns go
  // through U8 so they compare with std::string.
  std::vector<Event> Events() {
    std::vector<Event> events;
    wxSQLite3ResultSet rs = db().ExecuteQuery(
        "SELECT What, SourceTypeID, SourceID, EventClass, EventClassId FROM Log ORDER BY ID;");
    while (rs.NextRow())
      events.push_back(Event{U8(rs.GetString(0)), rs.GetInt(1), U8(rs.GetString(2)), rs.GetInt(3),
                             U8(rs.GetString(4))});
    return events;
  }

  Project project_;
};

// Measures after `after` that have DPV rows in task 1 form the items. The duplicate (1,10) row
// appears once, (1,20) belongs to task 2, and measure 4 has no values. The name gives the first
// and last measure and the count: after 0 yields measures 1 to 3 and n=4, while an empty result
// reads M0 and n=0.
TEST_F(DatasetTest, DatasetFromMeasuresTakesTheTasksMeasuredPairsOnce) {
  struct Case {
    const char* legend;
    int after;
    std::vector<std::pair<int, int>> items;
    const char* name;
  };
  const Case cases[] = {
      {"whole task", 0, {{1, 10}, {2, 10}, {2, 11}, {3, 11}}, "Measurement M1,...,M3 n=4"},
      {"after measure 1", 1, {{2, 10}, {2, 11}, {3, 11}}, "Measurement M2,...,M3 n=3"},
      {"after the last measure", 3, {}, "Measurement M0,...,M0 n=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    DatasetRecord record;
    // The return value is the number of items written, 0 in the empty case.
    EXPECT_EQ(CreateDatasetFromMeasures(record, project_, 1, c.after),
              static_cast<int>(c.items.size()));
    // Even a dataset with no items gets a valid record, so its name can be read back.
    ASSERT_TRUE(record.IsValid());
    EXPECT_EQ(Items(record.Id), c.items);
    EXPECT_EQ(U8(record.Name), c.name);
    DatasetRecord stored;
    // Reads the name again from the database by id, so the stored name is checked, not only the
    // one held in record.
    ASSERT_TRUE(GetDatasetName(stored, project_, record.Id));
    EXPECT_EQ(U8(stored.Name), c.name);
  }
}

// With after 2 the dataset holds only (3,11).
TEST_F(DatasetTest, DeleteAndUndeleteSwitchFlagsAndLogEveryMatch) {
  DatasetRecord record;
  ASSERT_EQ(CreateDatasetFromMeasures(record, project_, 1, 2), 1);  // pair (3, 11)

  // Deleting clears Ready on the dataset's data point and on its matching DP_MEASURE pair, then
  // logs one event.
  EXPECT_TRUE(MarkDatasetDeleted(record, project_));
  // Data point 11 is switched whole; of the pairs only (11,3).
  EXPECT_EQ(Flags(), "101 11110");
  EXPECT_TRUE(MarkDatasetDeleted(record, project_));  // matched again: logged again
  EXPECT_TRUE(MarkDatasetUndeleted(record, project_));
  // Undeleting sets every flag back to 1, the data point's included.
  EXPECT_EQ(Flags(), "111 11111");

  const std::vector<Event> events = Events();
  // One event per call, in call order: two deletions and one undeletion.
  ASSERT_EQ(events.size(), 3u);
  const std::string name = U8(record.Name);
  EXPECT_EQ(events[0].what, "Deleted '" + name + "'");
  EXPECT_EQ(events[1].what, "Deleted '" + name + "'");
  EXPECT_EQ(events[2].what, "Undeleted '" + name + "'");
  // Dataset events carry source type 4 with an empty source id, and event class 2 with the dataset
  // id as text, which ties each row to its dataset.
  EXPECT_EQ(events[0].sourceType, 4);
  EXPECT_EQ(events[0].sourceId, "");
  EXPECT_EQ(events[0].eventClass, 2);
  EXPECT_EQ(events[0].eventClassId, std::to_string(record.Id));
}

TEST_F(DatasetTest, EmptyDatasetChangesNothingAndLogsNothing) {
  DatasetRecord record;
  // With after 3 no measure remains, so the dataset is empty.
  ASSERT_EQ(CreateDatasetFromMeasures(record, project_, 1, 3), 0);
  // Deleting an empty dataset returns false, changes no flag and logs nothing.
  EXPECT_FALSE(MarkDatasetDeleted(record, project_));
  EXPECT_EQ(Flags(), "111 11111");
  EXPECT_TRUE(Events().empty());
}

TEST_F(DatasetTest, PairsMissingFromDpMeasureStillSwitchTheDataPoint) {
  DatasetRecord record;
  ASSERT_EQ(CreateDatasetFromMeasures(record, project_, 1, 2), 1);
  // Removing this row leaves nothing in DP_MEASURE for the dataset's pair to match.
  db().ExecuteUpdate("DELETE FROM DP_MEASURE WHERE DPID = 11 AND MeasureID = 3;");
  // The call returns false, yet data point 11 is still cleared and an event is still logged, so
  // false here does not mean nothing happened.
  EXPECT_FALSE(MarkDatasetDeleted(record, project_));
  // Only four pair digits remain after the row was deleted.
  EXPECT_EQ(Flags(), "101 1111");
  EXPECT_EQ(Events().size(), 1u);
}

TEST_F(DatasetTest, NamesAreStoredAsGiven) {
  DatasetRecord record;
  // An apostrophe, semicolons, a comment marker and a non-ASCII letter must all survive the round
  // trip unchanged.
  record.Name = wxString::FromUTF8("Bob's line; DROP TABLE Datasets; -- Ωm");
  ASSERT_TRUE(CreateDataset(record, project_));
  DatasetRecord stored;
  ASSERT_TRUE(GetDatasetName(stored, project_, record.Id));
  EXPECT_EQ(stored.Name, record.Name);

  const wxString renamed = wxString::FromUTF8("it's renamed");
  EXPECT_TRUE(RenameDataset(record, project_, renamed));
  ASSERT_TRUE(GetDatasetName(stored, project_, record.Id));
  EXPECT_EQ(stored.Name, renamed);
  // Gives the dataset an item so that the delete below has something to match and writes an event.
  db().ExecuteUpdate("INSERT INTO DatasetItems (DataSetsId, MeasureID, DPID) VALUES (" +
                     wxString::Format("%d", record.Id) + ", 3, 11);");
  EXPECT_TRUE(MarkDatasetDeleted(record, project_));
  const std::vector<Event> events = Events();
  ASSERT_EQ(events.size(), 1u);
  // The event text carries the name set by the rename.
  EXPECT_EQ(events[0].what, "Deleted '" + U8(renamed) + "'");
}

TEST_F(DatasetTest, MissingRowsAndFailures) {
  DatasetRecord record;
  record.Name = "kept";
  // A missing id returns false; record takes the requested id but keeps its old name.
  EXPECT_FALSE(GetDatasetName(record, project_, 999));
  EXPECT_EQ(record.Id, 999);
  EXPECT_EQ(U8(record.Name), "kept");
  // Renaming a dataset that has no row returns false.
  EXPECT_FALSE(RenameDataset(record, project_, "nothing to rename"));

  // Without the Datasets table the create fails: it prints a tagged message to stderr, returns 0,
  // leaves the record invalid and writes no items.
  db().ExecuteUpdate("DROP TABLE Datasets;");
  DatasetRecord fresh;
  testing::internal::CaptureStderr();
  EXPECT_EQ(CreateDatasetFromMeasures(fresh, project_, 1, 0), 0);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("FILE:dataset:"), std::string::npos) << printed;
  EXPECT_FALSE(fresh.IsValid());
  EXPECT_EQ(db().ExecuteScalar("SELECT COUNT(*) FROM DatasetItems;"), 0);

  // With DP_ABMN gone the delete fails; its output is captured and discarded, and no event is
  // logged.
  db().ExecuteUpdate("DROP TABLE DP_ABMN;");
  record.Id = 1;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(MarkDatasetDeleted(record, project_));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Events().empty());
}

TEST(ToCString, LocaleText) {
  const wxString text = "plain text";
  // An empty wxString gives an empty C string, not a null pointer.
  EXPECT_STREQ(ToCString(text), "plain text");
  EXPECT_STREQ(ToCString(wxString()), "");
}

}  // namespace
