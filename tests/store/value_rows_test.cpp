// Value rows: the display texts of every data type and the insert into a real SQLite file
// (binding order, one prepared statement per table, failures that spare the next row).
#include "store/value_rows.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <string>

#include "store/project_schema.h"
#include "store/store_fixture.h"
#include "support/temp_dir.h"

namespace {

// Converts to a UTF-8 std::string so the expectations can be written as plain UTF-8 literals such
// as "μV", "kΩm" or "°C" and compared byte for byte.
std::string U8(const wxString& text) { return std::string(text.utf8_str()); }

using PrefixFormatter = wxString (*)(double, wxString&, int);

// One row of the prefix table: the formatter returns the number text and writes the prefixed unit
// into its second argument, so both halves are checked separately.
struct FormatCase {
  const char* legend;
  PrefixFormatter format;
  double value;
  int digits;
  const char* number;
  const char* unit;
};

TEST(ValueFormat, PrefixFormattersScaleAndRound) {
  const FormatCase cases[] = {
      {"voltage 12.3 mV", FormatVoltage, 0.0123, 3, "12.3", "mV"},
      {"voltage 0 takes the smallest prefix", FormatVoltage, 0.0, 3, "0", "μV"},
      {"voltage prefix chosen before rounding", FormatVoltage, 999.9, 3, "1000", "V"},
      {"voltage exactly 1000", FormatVoltage, 1000.0, 3, "1.00", "kV"},
      {"voltage exactly 1", FormatVoltage, 1.0, 3, "1.00", "V"},
      {"voltage exactly 0.001", FormatVoltage, 0.001, 3, "1.00", "mV"},
      {"voltage 5 digits", FormatVoltage, 0.12345, 5, "123.45", "mV"},
      {"voltage micro", FormatVoltage, 0.0005, 3, "500", "μV"},
      {"voltage 1e-9 caps decimals at digits", FormatVoltage, 1e-9, 3, "0.001", "μV"},
      {"voltage mega", FormatVoltage, 2.5e6, 3, "2.50", "MV"},
      {"voltage beyond tera keeps the value", FormatVoltage, 2e15, 3, "2000000000000000", "V"},
      {"current negative", FormatCurrent, -0.25, 3, "-250", "mA"},
      {"current micro, scaled below 1", FormatCurrent, 2.5e-7, 3, "0.25", "μA"},
      {"resistance 2 digits", FormatResistance, 1234.0, 2, "1.2", "kΩ"},
      {"power", FormatPower, 0.0456, 3, "45.6", "mW"},
      {"distance below 1 stays in metres", FormatDistance, 0.5, 3, "0.50", "m"},
      {"distance tiny stays in metres", FormatDistance, 0.0002, 3, "0.000", "m"},
      {"distance km", FormatDistance, 1500.0, 3, "1.50", "km"},
      {"distance peta", FormatDistance, 3e15, 3, "3.00", "Pm"},
      {"distance exa", FormatDistance, 4e18, 3, "4.00", "Em"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each case starts from a unit that no formatter produces, so a formatter that leaves the unit
    // untouched fails, even where the answer is the bare unit.
    wxString unit = "stale";
    EXPECT_EQ(U8(c.format(c.value, unit, c.digits)), c.number);
    EXPECT_EQ(U8(unit), c.unit);
  }
}

// NaN passes through without a prefix. The number is compared in lower case, so either
// capitalisation of the nan text passes.
TEST(ValueFormat, NotANumberTakesNoPrefix) {
  wxString unit;
  const wxString number = FormatVoltage(std::nan(""), unit, 3);
  EXPECT_EQ(U8(unit), "V");
  EXPECT_EQ(U8(number.Lower()), "nan");
}

// One row per data type id: the id picks the formatter and its unit, and ids without a format give
// an empty number and an empty unit.
struct DataValueCase {
  const char* legend;
  unsigned datatypeId;
  double value;
  int digits;
  const char* number;
  const char* unit;
};

// Some types override the caller's digits: apparent resistivity 1234.5 asked for 3 digits still
// prints "1.2345 kΩm", and time asked for 5 prints "12.3 ms". IP is stored as a ratio and shown as
// a percent: 0.0123 prints "1.2 %". Ids 0, 12 and 16 print nothing.
TEST(ValueFormat, DataValueByType) {
  const DataValueCase cases[] = {
      {"SP", 1, 0.0123, 3, "12.3", "mV"},
      {"apparent resistivity keeps 5 digits when 3 are asked", 2, 1234.5, 3, "1.2345", "kΩm"},
      {"apparent resistivity negative", 2, -150.0, 5, "-150.00", "Ωm"},
      {"IP shown as percent of the stored ratio", 3, 0.0123, 3, "1.2", "%"},
      {"SNR", 4, 12.5, 3, "12.50", "dB"},
      {"resistance", 5, 1500.0, 3, "1.50", "kΩ"},
      {"current", 6, 0.25, 3, "250", "mA"},
      {"delta U", 7, 2.0, 3, "2.00", "V"},
      {"time ignores the caller's digits", 8, 0.0123, 5, "12.3", "ms"},
      {"IP delta U", 9, 0.5, 3, "500", "mV"},
      {"average", 10, 0.5, 3, "500", "mV"},
      {"signal", 11, 0.5, 3, "500", "mV"},
      {"IPSP has no format", 12, 1.0, 3, "", ""},
      {"temperature", 13, 21.46, 3, "21.5", "°C"},
      {"power", 14, 20.0, 3, "20.0", "W"},
      {"length", 15, 0.5, 3, "0.50", "m"},
      {"no type", 0, 1.0, 3, "", ""},
      {"unknown type", 16, 1.0, 3, "", ""},
  };
  for (const DataValueCase& c : cases) {
    SCOPED_TRACE(c.legend);
    wxString unit = "stale";
    EXPECT_EQ(U8(FormatDataValue(c.value, c.datatypeId, unit, c.digits)), c.number);
    EXPECT_EQ(U8(unit), c.unit);
  }
}

// Covers ids 0 to 16, then one id far past the table to show that an out-of-range id gives an
// empty unit.
TEST(ValueFormat, UnitOfEveryDatatype) {
  const char* const expected[] = {"",  "V", "Ωm", "%", "dB", "Ω", "A", "V", "s",
                                  "V", "V", "V",  "V", "°C", "W", "m", ""};
  // The bound comes from the array's own length, so adding an expected entry extends the check
  // without touching the loop.
  for (unsigned id = 0; id < sizeof expected / sizeof expected[0]; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(U8(UnitOfDatatype(id)), expected[id]);
  }
  EXPECT_EQ(U8(UnitOfDatatype(1000000u)), "");
}

// One table of names serves the analysis, the console and the data manager.
TEST(ValueFormat, NameOfEveryDatatype) {
  // Id 15 is "Undefined" here, although it has the unit "m" and a length format above. Ids 0, 12
  // and 16 are "Undefined" too.
  const char* const expected[] = {
      "Undefined", "SP",     "App.Res",       "IP",        "SNR",      "Resistance",
      "Current",   "Res dV", "Chargeability", "IP dV",     "Average",  "Signal",
      "Undefined", "Temp",   "Power",         "Undefined", "Undefined"};
  for (unsigned id = 0; id < sizeof expected / sizeof expected[0]; ++id) {
    SCOPED_TRACE(id);
    EXPECT_STREQ(DataTypeName(id), expected[id]);
  }
}

// Decimals are the significant digits left after the integer digits of the scaled value: 12.3 with
// 3 digits has 2 integer digits, so 1 decimal. 0.05 gives 3 decimals and 0.5 gives 2. Zero, 1e30,
// infinity and NaN all give 0. The sign is ignored, so -12.3 gives 1.
TEST(ValueFormat, DecimalsForSignificantDigits) {
  struct Case {
    double scaled;
    int digits;
    int decimals;
  };
  const Case cases[] = {
      {1.23, 3, 2},
      {12.3, 3, 1},
      {123.0, 3, 0},
      {1.2345, 5, 4},
      {123.45, 5, 2},
      {0.5, 3, 2},
      {0.05, 3, 3},
      {-12.3, 3, 1},
      {0.0, 3, 0},
      {1e30, 3, 0},
      {std::numeric_limits<double>::infinity(), 3, 0},
      {std::nan(""), 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scaled << " with " << c.digits << " digits");
    EXPECT_EQ(DecimalsFor(c.scaled, c.digits), c.decimals);
  }
}

// The second magnitude can move the prefix: a step of 0.0005 on its own takes μ and scales to 500,
// but beside 0.5 it takes m and scales to 0.5. Beside 5e6, a step of 500 takes M and becomes 5e-4.
// A value of 5e21 gets no prefix and is left unscaled.
TEST(ValueFormat, WidePrefixNeedsBothMagnitudesForSmallSteps) {
  double scaled = 0.0;
  EXPECT_EQ(U8(ChooseSIPrefixWide(0.0005, scaled, 0.0005)), "μ");
  EXPECT_DOUBLE_EQ(scaled, 500.0);
  EXPECT_EQ(U8(ChooseSIPrefixWide(0.0005, scaled, 0.5)), "m");
  EXPECT_DOUBLE_EQ(scaled, 0.5);
  EXPECT_EQ(U8(ChooseSIPrefixWide(500.0, scaled, 5e6)), "M");
  EXPECT_DOUBLE_EQ(scaled, 5e-4);
  EXPECT_EQ(U8(ChooseSIPrefixWide(5e21, scaled, 1.0)), "");
  EXPECT_DOUBLE_EQ(scaled, 5e21);
}

TEST(ValueFormat, Spread) {
  struct Case {
    const char* legend;
    double value;
    double sdev;
    int count;
    const char* text;
  };
  const Case cases[] = {
      {"no single values", 1.0, 0.1, 0, "n=0"},
      {"deviation not a number", 1.0, std::nan(""), 4, "n=4"},
      {"value zero gives the absolute spread", 0.0, 0.0023, 3, "σ=0.002 n=3"},
      {"value below 2^-22 counts as zero", -1e-7, 0.0023, 3, "σ=0.002 n=3"},
      {"deviation above the value", 2.0, 5.0, 3, ">100% n=3"},
      {"deviation above a negative value", -2.0, 5.0, 3, ">100% n=3"},
      {"permille with a decimal", 1.0, 0.0005, 4, "0.5‰ n=4"},
      {"permille", 1.0, 0.005, 4, "5‰ n=4"},
      {"percent with a decimal", 1.0, 0.05, 4, "5.0% n=4"},
      {"percent", 1.0, 0.5, 4, "50% n=4"},
      {"relative to a negative value", -1.0, 0.5, 4, "50% n=4"},
      {"one single value in brackets", 1.0, 0.5, 1, "(50%) n=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(U8(FormatValueSpread(c.value, c.sdev, c.count)), c.text);
  }
}

// --- the insert, against a real database file ---------------------------------------

// A connection whose raw handle the test may inspect.
class InspectableDb : public Database {
 public:
  using wxSQLite3Database::GetDatabaseHandle;
};

// Each test gets a fresh database file in its own temporary directory, with the project schema and
// the recalculation table, and one statement slot per table.
class ValueInsert : public testing::Test {
 protected:
  void SetUp() override {
    db_.Open(DbPath());
    CreateProjectSchema(db_);
    // ASSERT in SetUp stops the test before any insert if the recalculation table could not be
    // built.
    ASSERT_TRUE(RebuildRecalcTable(db_));  // DPV_RECALC exists only while recalculating
  }
  void TearDown() override {
    // The slots are finalised before the connection closes, so no statement prepared by an insert
    // is still open on it at close.
    for (DbStatement& slot : slots_) slot.Finalize();
    if (db_.IsOpen()) db_.Close();
  }
  wxString DbPath() const { return wxString::FromUTF8((dir_ / "project.db").string()); }

  // Statements prepared on the connection now, and how often the first one ran.
  int OpenStatements(int* runs = nullptr) {
    // Walks SQLite's list of statements on this connection. Only the first one found reports its
    // run count, which is meaningful when it is the only one open.
    auto* handle = static_cast<sqlite3*>(db_.GetDatabaseHandle());
    int count = 0;
    for (sqlite3_stmt* st = sqlite3_next_stmt(handle, nullptr); st;
         st = sqlite3_next_stmt(handle, st)) {
      if (count == 0 && runs) *runs = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_RUN, 0);
      ++count;
    }
    return count;
  }

  // Every field gets its own value, from 11 to 24, so a field bound to the wrong parameter shows
  // up as a wrong number in some column. ID is not set here.
  static ValueRow DistinctRow() {
    ValueRow row;
    row.TaskID = 11;
    row.MeasureID = 12;
    row.DPID = 13;
    row.Channel = 14;
    row.SeqNum = 15;
    row.DatatypeID = 16;
    row.DataValue = 17.25;
    row.DataSDev = 18.5;
    row.ADValue = 19.75;
    row.ADRange = 20;
    row.Status = 21;
    row.N = 22;
    row.MCycles = 23;
    row.DataSDevType = 24;
    return row;
  }

  TempDir dir_;
  InspectableDb db_;
  DbStatement slots_[2];  // DPV, DPV_RECALC
};

TEST_F(ValueInsert, EveryFieldLandsInItsColumn) {
  // The same row goes into both tables through their own slots. The returned id must also be
  // written back into row.ID.
  for (bool recalc : {false, true}) {
    SCOPED_TRACE(recalc ? "DPV_RECALC" : "DPV");
    ValueRow row = DistinctRow();
    const int id = InsertValueRow(row, db_, slots_[recalc ? 1 : 0], recalc);
    ASSERT_GT(id, 0);
    EXPECT_EQ(row.ID, id);

    wxSQLite3Statement st = db_.PrepareStatement(
        wxString("SELECT TaskID, MeasureID, DPID, Channel, SeqNum, DatatypeID, DataValue,"
                 " DataSDev, ADValue, typeof(ADValue), ADRange, Status, N, MCycles,"
                 " DataSDevType FROM ") +
        (recalc ? "DPV_RECALC" : "DPV") + " WHERE ID = ?;");
    st.Bind(1, id);
    wxSQLite3ResultSet rs = st.ExecuteQuery();
    ASSERT_TRUE(rs.NextRow());
    EXPECT_EQ(rs.GetInt(0), 11);
    EXPECT_EQ(rs.GetInt(1), 12);
    EXPECT_EQ(rs.GetInt(2), 13);  // DPID, bound after N
    EXPECT_EQ(rs.GetInt(3), 14);
    EXPECT_EQ(rs.GetInt(4), 15);
    EXPECT_EQ(rs.GetInt(5), 16);
    EXPECT_DOUBLE_EQ(rs.GetDouble(6), 17.25);
    EXPECT_DOUBLE_EQ(rs.GetDouble(7), 18.5);
    EXPECT_DOUBLE_EQ(rs.GetDouble(8), 19.75);  // kept fractional: bound as a double
    // The column's storage class is checked as well, because an integer bind of 19.75 would be
    // visible here even where a lenient read hides it.
    EXPECT_EQ(U8(rs.GetAsString(9)), "real");
    EXPECT_EQ(rs.GetInt(10), 20);
    EXPECT_EQ(rs.GetInt(11), 21);
    EXPECT_EQ(rs.GetInt(12), 22);
    EXPECT_EQ(rs.GetInt(13), 23);
    EXPECT_EQ(rs.GetInt(14), 24);
    EXPECT_FALSE(rs.NextRow());
  }
}

// Both rows go through one slot, so SQLite holds one statement that ran twice. The ids 1 and 2
// come from the table being empty at the start.
TEST_F(ValueInsert, PreparesOncePerConnection) {
  ValueRow first = DistinctRow();
  ValueRow second = DistinctRow();
  second.DPID = 99;
  EXPECT_EQ(InsertValueRow(first, db_, slots_[0], false), 1);
  EXPECT_EQ(InsertValueRow(second, db_, slots_[0], false), 2);
  int runs = 0;
  EXPECT_EQ(OpenStatements(&runs), 1);
  EXPECT_EQ(runs, 2);
  // The second row differs only in DPID, so reading 99 back proves that the reused statement was
  // rebound and not replayed with the first row's values.
  EXPECT_EQ(db_.ExecuteScalar("SELECT DPID FROM DPV WHERE ID = 2;"), 99);

  // Closing the connection finalises the slot; the next insert prepares it again.
  slots_[0].Finalize();
  db_.Close();
  db_.Open(DbPath());
  ValueRow third = DistinctRow();
  EXPECT_EQ(InsertValueRow(third, db_, slots_[0], false), 3);
  // The insert after reopening prepares the slot again on the new connection. One open statement
  // shows that the old one is not still counted.
  EXPECT_TRUE(slots_[0].prepared);
  EXPECT_EQ(OpenStatements(), 1);
}

TEST_F(ValueInsert, FailedRowReturnsMinusOneAndSparesTheNext) {
  // A trigger refuses rows of channel 99, standing in for any refused write.
  db_.ExecuteUpdate(
      "CREATE TRIGGER refuse BEFORE INSERT ON DPV WHEN NEW.Channel = 99 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // The refused row and the next one share a transaction. The count after Commit shows that the
  // abort did not take the following row with it.
  db_.Begin();
  ValueRow refused = DistinctRow();
  refused.Channel = 99;
  refused.ID = 1234;
  ValueRow next = DistinctRow();
  testing::internal::CaptureStderr();
  // A refused row returns -1, leaves the caller's ID as it was, and prints the SQLite error with a
  // "FILE:dpv:" tag on stderr instead of throwing.
  EXPECT_EQ(InsertValueRow(refused, db_, slots_[0], false), -1);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(refused.ID, 1234);
  EXPECT_NE(printed.find("**** wxSQLite3 EXCEPTION code="), std::string::npos) << printed;
  EXPECT_NE(printed.find("FILE:dpv:"), std::string::npos) << printed;
  EXPECT_GT(InsertValueRow(next, db_, slots_[0], false), 0);
  db_.Commit();
  EXPECT_EQ(db_.ExecuteScalar("SELECT COUNT(*) FROM DPV;"), 1);
  EXPECT_EQ(db_.ExecuteScalar("SELECT Channel FROM DPV;"), 14);
}

TEST_F(ValueInsert, LockedDatabaseFailsOnlyWhileLocked) {
  // A busy timeout of 0 makes the write fail at once while the other connection holds its
  // exclusive lock, instead of waiting on it.
  db_.SetBusyTimeout(0);  // fail at once instead of waiting for the other writer
  wxSQLite3Database other;
  other.Open(DbPath());
  other.ExecuteUpdate("BEGIN EXCLUSIVE;");

  db_.Begin();
  ValueRow blocked = DistinctRow();
  testing::internal::CaptureStderr();
  EXPECT_EQ(InsertValueRow(blocked, db_, slots_[0], false), -1);
  // The output is only captured to keep the expected error off the test log; its text is not
  // checked here.
  testing::internal::GetCapturedStderr();
  // After a failure on the locked file the row's ID reads -1.
  EXPECT_EQ(blocked.ID, -1);

  other.ExecuteUpdate("COMMIT;");
  other.Close();
  ValueRow next = DistinctRow();
  // Once the other connection has committed and closed, the same slot inserts again within the
  // same open transaction.
  EXPECT_GT(InsertValueRow(next, db_, slots_[0], false), 0);
  db_.Commit();
  EXPECT_EQ(db_.ExecuteScalar("SELECT COUNT(*) FROM DPV;"), 1);
}

TEST_F(ValueInsert, MissingTableLeavesTheSlotUnprepared) {
  db_.ExecuteUpdate("DROP TABLE DPV_RECALC;");
  ValueRow row = DistinctRow();
  testing::internal::CaptureStderr();
  // Preparing against a table that is gone fails, and the slot stays unprepared. Rebuilding the
  // table is then enough for the same slot to prepare and insert id 1.
  EXPECT_EQ(InsertValueRow(row, db_, slots_[1], true), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(slots_[1].prepared);
  ASSERT_TRUE(RebuildRecalcTable(db_));
  EXPECT_EQ(InsertValueRow(row, db_, slots_[1], true), 1);
  EXPECT_TRUE(slots_[1].prepared);
}

// The project's own connection and statement slots.
class ProjectValueInsert : public StoreTest {
 protected:
  // The project opens a fresh "survey" folder below the fixture's directory and creates its schema
  // there, so both tables start empty.
  void SetUp() override {
    StoreTest::SetUp();
    const std::filesystem::path folder = dir_ / "survey";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(project_.OpenDirectory(wxString(folder.string())));
    ASSERT_TRUE(project_.CreateSchema());
  }
  void TearDown() override {
    project_.Close();
    StoreTest::TearDown();
  }
  Project project_;
};

// This overload takes the slot from the project by table. Closing the project unprepares the slot,
// and the next insert opens it again. The recalculation table numbers its ids on its own, and both
// DPV rows survive the close.
TEST_F(ProjectValueInsert, UsesTheTablesSlotUntilTheConnectionCloses) {
  DbStatement& dpvSlot = project_.GetStatement(Project::kStatementDpvInsert);
  DbStatement& recalcSlot = project_.GetStatement(Project::kStatementDpvRecalcInsert);
  ValueRow row;
  row.DPID = 7;
  EXPECT_EQ(InsertValueRow(row, project_, false), 1);
  EXPECT_TRUE(dpvSlot.prepared);
  EXPECT_FALSE(recalcSlot.prepared);

  project_.Close();
  EXPECT_FALSE(dpvSlot.prepared);
  EXPECT_EQ(InsertValueRow(row, project_, false), 2);  // reopened and prepared again
  EXPECT_TRUE(dpvSlot.prepared);

  ASSERT_TRUE(project_.RebuildRecalcTable());
  EXPECT_EQ(InsertValueRow(row, project_, true), 1);
  EXPECT_TRUE(recalcSlot.prepared);
  EXPECT_EQ(project_.GetDatabase().ExecuteScalar("SELECT COUNT(*) FROM DPV WHERE DPID = 7;"), 2);
}

// A project that never opened a directory fails the insert with -1, prints the "FILE:dpv:" tag and
// leaves row.ID at -1.
TEST_F(ProjectValueInsert, ProjectWithoutDirectoryFails) {
  Project none;
  ValueRow row;
  testing::internal::CaptureStderr();
  EXPECT_EQ(InsertValueRow(row, none, false), -1);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("FILE:dpv:"), std::string::npos) << printed;
  EXPECT_EQ(row.ID, -1);
}

}  // namespace
