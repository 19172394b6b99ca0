// Settings tables: creation of a missing table, recorded defaults, conversions of stored
// texts, quoting, and saving only what changed in one transaction.
#include "core/settings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/database.h"
#include "support/temp_dir.h"

namespace {

// Each test gets a fresh database file in its own temporary directory, opened in SetUp and closed
// in TearDown.
class SettingsTableTest : public ::testing::Test {
 protected:
  void SetUp() override { db_.Open((dir_ / "settings.db").string()); }
  void TearDown() override { db_.Close(); }

  // A throwaway table on scope -1,-1 creates the table and is destroyed before the rows are
  // inserted. Without reads or sets, it writes nothing that could clash with them.
  void CreateTableWithRows(const char* rowsSql) {
    { SettingsTable create(&db_, "AcqSettings", -1, -1); }
    db_.ExecuteUpdate(rowsSql);
  }

  // The stored text and Auto of one row, "<missing>" when the row does not exist.
  std::string Row(int key1, int key2, const char* setting, int* autoFlag = nullptr) {
    wxSQLite3Statement select = db_.PrepareStatement(
        "SELECT Value, Auto FROM AcqSettings WHERE key1=? AND key2=? AND Setting=?;");
    select.Bind(1, key1);
    select.Bind(2, key2);
    select.Bind(3, setting);
    wxSQLite3ResultSet rows = select.ExecuteQuery();
    // A missing row returns early and leaves *autoFlag untouched, so callers' -1 stays.
    if (!rows.NextRow()) {
      return "<missing>";
    }
    if (autoFlag != nullptr) {
      *autoFlag = rows.GetInt(1);
    }
    return std::string(rows.GetAsString(0).utf8_str());
  }

  int RowCount() { return db_.ExecuteScalar("SELECT count(*) FROM AcqSettings;"); }

  TempDir dir_;
  Database db_;
};

// The table is created with a primary key constraint named after the table, and the whole CREATE
// statement is compared as stored.
TEST_F(SettingsTableTest, MissingTableIsCreatedWithNamedPrimaryKey) {
  { SettingsTable table(&db_, "TaskSettings", 3, -1); }
  wxSQLite3ResultSet rows =
      db_.ExecuteQuery("SELECT sql FROM sqlite_master WHERE type='table' AND name='TaskSettings';");
  ASSERT_TRUE(rows.NextRow());
  EXPECT_EQ(
      "CREATE TABLE TaskSettings ( key1 INTEGER NOT NULL, key2 INTEGER NOT NULL, Setting TEXT "
      "NOT NULL, Value TEXT, Auto INTEGER DEFAULT 0, CONSTRAINT TaskSettings_primary_key "
      "PRIMARY KEY (key1,key2,Setting) )",
      rows.GetAsString(0));
  rows.Finalize();
  // Nothing was read or set, so nothing was written.
  EXPECT_EQ(0, db_.ExecuteScalar("SELECT count(*) FROM TaskSettings;"));
}

// Each getter of a missing setting returns false, writes the default to its output and records the
// default as a row with Auto 0.
TEST_F(SettingsTableTest, GetterOfMissingSettingRecordsItsDefault) {
  long count = 0;
  bool flag = false;
  double small = 0.0;
  wxString text;
  {
    SettingsTable table(&db_, "AcqSettings", 7, -1);
    EXPECT_FALSE(table.GetLong("X", &count, 7));
    EXPECT_FALSE(table.GetBool("Flag", &flag, true));
    // The recorded default keeps the small value as "1e-07". SetDouble, tested below, writes six
    // decimals instead.
    EXPECT_FALSE(table.GetDouble("Small", &small, 1e-7));
    EXPECT_FALSE(table.GetString("Name", &text, "Wenner"));
    EXPECT_EQ("dflt", table.GetValue("Other", "dflt"));
    // Once added, the setting exists: the second default is ignored.
    EXPECT_TRUE(table.GetLong("X", &count, 9));
  }
  EXPECT_EQ(7, count);
  EXPECT_TRUE(flag);
  EXPECT_DOUBLE_EQ(1e-7, small);
  EXPECT_EQ("Wenner", text);

  const struct {
    const char* setting;
    const char* stored;
  } expected[] = {
      {"X", "7"}, {"Flag", "1"}, {"Small", "1e-07"}, {"Name", "Wenner"}, {"Other", "dflt"}};
  for (const auto& row : expected) {
    SCOPED_TRACE(row.setting);
    int autoFlag = -1;
    EXPECT_EQ(row.stored, Row(7, -1, row.setting, &autoFlag));
    EXPECT_EQ(0, autoFlag);
  }
  // Five rows: the second GetLong of "X" adds none.
  EXPECT_EQ(5, RowCount());
}

// A long is read only from text that is wholly an integer. Leading blanks are accepted ("lead"
// gives 12), trailing ones are not ("trail" gives 0). "huge" overflows a long and gives 0, but its
// double is 1e23. "real" is no integer, so it gives 0 as a long and 2500 as a double. In every row
// the bool is true exactly when the long is nonzero.
TEST_F(SettingsTableTest, StoredTextsConvertOnlyWhenWhollyNumeric) {
  CreateTableWithRows(
      "INSERT INTO AcqSettings (key1,key2,Setting,Value) VALUES"
      " (1,2,'abc','abc'), (1,2,'empty',''), (1,2,'null',NULL), (1,2,'lead',' 12'),"
      " (1,2,'trail','12 '), (1,2,'huge','99999999999999999999999'), (1,2,'neg','-3'),"
      " (1,2,'real','2.5e3'), (1,2,'zero','0');");
  const struct {
    const char* setting;
    long asLong;
    double asDouble;
    bool asBool;
  } cases[] = {
      {"abc", 0, 0.0, false},   {"empty", 0, 0.0, false},   {"null", 0, 0.0, false},
      {"lead", 12, 12.0, true}, {"trail", 0, 0.0, false},   {"huge", 0, 1e23, false},
      {"neg", -3, -3.0, true},  {"real", 0, 2500.0, false}, {"zero", 0, 0.0, false},
  };
  {
    SettingsTable table(&db_, "AcqSettings", 1, 2);
    for (const auto& row : cases) {
      SCOPED_TRACE(row.setting);
      long asLong = 42;
      double asDouble = 42.0;
      bool asBool = true;
      // The setting exists, so each getter returns true and gives 0, not its default.
      EXPECT_TRUE(table.GetLong(row.setting, &asLong, 42));
      EXPECT_TRUE(table.GetDouble(row.setting, &asDouble, 42.0));
      EXPECT_TRUE(table.GetBool(row.setting, &asBool, true));
      EXPECT_EQ(row.asLong, asLong);
      EXPECT_DOUBLE_EQ(row.asDouble, asDouble);
      EXPECT_EQ(row.asBool, asBool);
    }
  }
  // Reading rewrites nothing.
  EXPECT_EQ("abc", Row(1, 2, "abc"));
  EXPECT_EQ("12 ", Row(1, 2, "trail"));
  EXPECT_EQ(9, RowCount());
}

// The text carries quotes, a semicolon and SQL after them. It must be stored and read back byte
// for byte, and a quote inside a setting name must be stored as well.
TEST_F(SettingsTableTest, SettersFormatTheirValuesAndTextsSurviveQuoting) {
  const wxString tricky = wxString::FromUTF8("it's \"Ωm\"'); DROP TABLE AcqSettings; --");
  {
    SettingsTable table(&db_, "AcqSettings", 4, 9);
    table.SetInt("Int", -5);
    table.SetLong("Long", 1234567890L);
    // SetDouble writes six decimals: 0.25 becomes "0.250000", and 1e-9 becomes "0.000000", losing
    // the value.
    table.SetDouble("Quarter", 0.25);
    table.SetDouble("Tiny", 1e-9);
    table.SetString("Text", tricky);
    table.SetString("O'Name", "x");
  }
  const struct {
    const char* setting;
    std::string stored;
  } expected[] = {{"Int", "-5"},
                  {"Long", "1234567890"},
                  {"Quarter", "0.250000"},
                  {"Tiny", "0.000000"},
                  {"Text", std::string(tricky.utf8_str())},
                  {"O'Name", "x"}};
  for (const auto& row : expected) {
    SCOPED_TRACE(row.setting);
    EXPECT_EQ(row.stored, Row(4, 9, row.setting));
  }
  // A second table on the same scope reads the stored text back unchanged.
  SettingsTable again(&db_, "AcqSettings", 4, 9);
  EXPECT_EQ(tricky, again.GetValue("Text", ""));
}

// Save(true) writes only changed rows and returns their count. Gain was set and Added was recorded
// as a default, giving 2. The second Save(true) finds nothing changed and returns 0.
TEST_F(SettingsTableTest, SaveWritesChangedRowsOnceAndSettersClearAuto) {
  CreateTableWithRows(
      "INSERT INTO AcqSettings (key1,key2,Setting,Value,Auto) VALUES"
      " (5,-1,'Kept','k',1), (5,-1,'Gain','3',1), (5,-1,'Plain','p',0),"
      " (6,-1,'OtherScope','o',0);");
  SettingsTable table(&db_, "AcqSettings", 5, -1);
  table.SetLong("Gain", 4);
  long added = 0;
  table.GetLong("Added", &added, 11);
  EXPECT_EQ(2, table.Save(true));
  EXPECT_EQ(0, table.Save(true));

  int autoFlag = -1;
  EXPECT_EQ("4", Row(5, -1, "Gain", &autoFlag));
  // Gain was stored with Auto 1; SetLong writes it back with Auto 0.
  EXPECT_EQ(0, autoFlag);
  EXPECT_EQ("11", Row(5, -1, "Added"));

  // Every row of the scope, changed or not; Auto travels with its value.
  EXPECT_EQ(4, table.Save(false));
  EXPECT_EQ("k", Row(5, -1, "Kept", &autoFlag));
  EXPECT_EQ(1, autoFlag);
  // Save(false) wrote Kept, Gain, Plain and Added. The row of scope 6 is neither written nor
  // counted, which makes five in the file.
  EXPECT_EQ(5, RowCount());
}

// With no busy wait and another connection holding the write lock, Save returns 0 and prints a
// message on stderr. It leaves db_ in autocommit, so no transaction of its own stays open.
TEST_F(SettingsTableTest, FailedTransactionStoresNothingAndKeepsValuesChanged) {
  { SettingsTable create(&db_, "AcqSettings", -1, -1); }
  SettingsTable table(&db_, "AcqSettings", 2, -1);
  table.SetString("Other", "B");
  table.SetString("Mode", "A");

  // Another connection holds the write lock and this one does not wait: the save cannot
  // begin its transaction and stores nothing.
  db_.SetBusyTimeout(0);
  Database other;
  other.Open((dir_ / "settings.db").string());
  other.Begin(WXSQLITE_TRANSACTION_IMMEDIATE);
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, table.Save(true));
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, printed.find("FILE:settings:")) << printed;
  EXPECT_TRUE(db_.GetAutoCommit());
  other.Rollback();
  other.Close();
  EXPECT_EQ("<missing>", Row(2, -1, "Other"));
  EXPECT_EQ("<missing>", Row(2, -1, "Mode"));

  // The values are still changed, so the next save stores them.
  EXPECT_EQ(2, table.Save(true));
  EXPECT_EQ("A", Row(2, -1, "Mode"));
}

// When a transaction is already open, Save neither begins nor commits one. Its row is rolled back
// together with the other insert.
TEST_F(SettingsTableTest, SaveInsideAnOpenTransactionBecomesPartOfIt) {
  { SettingsTable create(&db_, "AcqSettings", -1, -1); }
  SettingsTable table(&db_, "AcqSettings", 2, -1);
  table.SetString("Mode", "A");
  db_.Begin();
  db_.ExecuteUpdate("INSERT INTO AcqSettings (key1,key2,Setting,Value) VALUES (9,9,'Theirs','t');");
  EXPECT_EQ(1, table.Save(true));
  ASSERT_FALSE(db_.GetAutoCommit());  // their transaction is still open
  db_.Rollback();
  EXPECT_EQ("<missing>", Row(9, 9, "Theirs"));
  EXPECT_EQ("<missing>", Row(2, -1, "Mode"));
}

// CopyFrom writes the source scope's values and Auto flags under the target's keys. Only the two
// copied rows count in Save. The target's own OnlyHere row and the source rows stay as they were.
TEST_F(SettingsTableTest, CopyFromWritesSourceValuesUnderOwnScope) {
  CreateTableWithRows(
      "INSERT INTO AcqSettings (key1,key2,Setting,Value,Auto) VALUES"
      " (1,-1,'Spacing','2.5',1), (1,-1,'Mode','1',0), (2,-1,'OnlyHere','h',0);");
  {
    SettingsTable source(&db_, "AcqSettings", 1, -1);
    SettingsTable target(&db_, "AcqSettings", 2, -1);
    EXPECT_TRUE(target.CopyFrom(source));
    EXPECT_EQ(2, target.Save(true));
  }
  int autoFlag = -1;
  EXPECT_EQ("2.5", Row(2, -1, "Spacing", &autoFlag));
  EXPECT_EQ(1, autoFlag);
  EXPECT_EQ("1", Row(2, -1, "Mode"));
  EXPECT_EQ("h", Row(2, -1, "OnlyHere"));
  EXPECT_EQ("2.5", Row(1, -1, "Spacing"));
}

// The constructor throws wxSQLite3Exception for a name that is not an identifier, an empty name or
// a closed connection. On an open connection, sqlite_master stays empty, so nothing was created
// before the throw.
TEST_F(SettingsTableTest, ConstructionFailsForBadNameOrClosedConnection) {
  const struct {
    const char* legend;
    const char* table;
    bool close;
  } cases[] = {
      {"name that is not an identifier", "AcqSettings; DROP TABLE x", false},
      {"empty name", "", false},
      {"closed connection", "AcqSettings", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.legend);
    Database db;
    db.Open((dir_ / "other.db").string());
    if (row.close) {
      db.Close();
    }
    EXPECT_THROW(SettingsTable(&db, row.table, -1, -1), wxSQLite3Exception);
    if (!row.close) {
      EXPECT_EQ(0, db.ExecuteScalar("SELECT count(*) FROM sqlite_master;"));
      db.Close();
    }
  }
}

}  // namespace
