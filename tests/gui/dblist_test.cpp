// The SQL-backed list on a real SQLite file: columns from the result's names, cells on one
// line, REAL cells by their storage class, the value and datatype columns through the value
// formatter, the first row selected; an empty result, a closed database and a bad query, which
// is printed and keeps the old rows. Screenshot of a filled list.
#include "gui/framework/dblist.h"

#include <gtest/gtest.h>
#include <wx/sizer.h>

#include <string>
#include <vector>

#include "core/database.h"
#include "gui/gui_test_support.h"
#include "layout/value_format.h"
#include "support/temp_dir.h"

namespace {

// Each test gets a fresh SQLite file in a temporary directory with two rows in table DP. The list
// fills the panel through a vertical sizer.
class DBListTest : public ::testing::Test {
 protected:
  DBListTest() {
    // dir_ is declared before db_, so the directory exists when the file is opened and is removed
    // only after the database object is gone.
    db_.Open(wxString((dir_ / "project.db").string()));
    // The third column has no declared type, so each row keeps its own storage class.
    db_.ExecuteUpdate(
        "CREATE TABLE DP (Name TEXT, Note TEXT, Spread, Value REAL, Datatype INTEGER)");
    // The Note holds a tab, CR LF and a run of blanks to exercise single-line cells. Spread is
    // REAL 1.5 here and INTEGER 3 in the next row.
    db_.ExecuteUpdate("INSERT INTO DP VALUES ('A1', 'a\tb\r\n  c', 1.5, 123.456, 2)");
    db_.ExecuteUpdate("INSERT INTO DP VALUES ('A2', 'plain', 3, 0.0123, 5)");
    list_ = new DBList(frame_.panel(), wxID_ANY);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(list_, 1, wxEXPAND);
    frame_.panel()->SetSizer(box);
    frame_.ShowAndSettle();
  }
  // The list is destroyed and events are pumped while the frame still exists. The database is
  // closed only if no test has already closed it.
  ~DBListTest() override {
    list_->Destroy();
    PumpEvents(5);
    if (db_.IsOpen()) db_.Close();
  }

  std::vector<std::string> Header() const {
    std::vector<std::string> names;
    for (int column = 0; column < list_->GetColumnCount(); ++column) {
      wxListItem header;
      // Without the text mask, GetColumn does not fill in the header text.
      header.SetMask(wxLIST_MASK_TEXT);
      list_->GetColumn(column, header);
      names.push_back(header.GetText().ToStdString());
    }
    return names;
  }
  std::vector<std::string> Row(long row) const {
    std::vector<std::string> cells;
    for (int column = 0; column < list_->GetColumnCount(); ++column) {
      cells.push_back(list_->GetItemText(row, column).ToStdString());
    }
    return cells;
  }

  TempDir dir_;
  Database db_;
  ArtScope art_;
  TestFrame frame_;
  DBList* list_;
};

// These are the column names in table order, as SELECT * returns them.
const std::vector<std::string> kColumns = {"Name", "Note", "Spread", "Value", "Datatype"};

TEST_F(DBListTest, FillShowsColumnsAndSingleLineCells) {
  list_->FillFromQuery(db_, "SELECT * FROM DP ORDER BY Name", -1, -1);
  // GetSql returns the query the list was last filled from.
  EXPECT_EQ("SELECT * FROM DP ORDER BY Name", list_->GetSql());
  EXPECT_EQ(kColumns, Header());
  ASSERT_EQ(2, list_->GetItemCount());
  // Tabs and line ends become blanks, runs of blanks one; a REAL is "%6.3f", an integer in
  // the same column its digits.
  EXPECT_EQ((std::vector<std::string>{"A1", "a b c", " 1.500", "123.456", "2"}), Row(0));
  EXPECT_EQ((std::vector<std::string>{"A2", "plain", "3", " 0.012", "5"}), Row(1));
  // After a fill, the first row is both selected and focused.
  EXPECT_EQ(0, list_->GetFirstSelected());
  EXPECT_EQ(0, list_->GetFocusedItem());
  SaveScreenshot(frame_.frame(), "db_list");
}

TEST_F(DBListTest, ValueAndDatatypeColumnsShowTheFormattedValueAndItsUnit) {
  struct Case {
    const char* legend;
    int valueColumn;
    int datatypeColumn;
    bool formatted;
  };
  const Case cases[] = {
      {"both given", 3, 4, true},
      {"no datatype column: the value column stays empty", 3, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    list_->FillFromQuery(db_, "SELECT * FROM DP ORDER BY Name", c.valueColumn, c.datatypeColumn);
    ASSERT_EQ(2, list_->GetItemCount());
    wxString unit;
    // The expected cell is computed by the same formatter for row 0's value 123.456 and datatype
    // 2. The unit comes back through the out parameter and is shown with its surrounding blanks
    // stripped.
    const wxString value = FormatDataValue(123.456, 2, unit, 5);
    if (c.formatted) {
      EXPECT_EQ(value, list_->GetItemText(0, 3));
      EXPECT_EQ(unit.Strip(wxString::both), list_->GetItemText(0, 4));
      EXPECT_FALSE(list_->GetItemText(0, 4).empty());
    } else {
      EXPECT_EQ("", list_->GetItemText(0, 3));
      // Without a datatype column, the value cell is left empty and the datatype cell shows its
      // raw number.
      EXPECT_EQ("2", list_->GetItemText(0, 4));
    }
  }
}

TEST_F(DBListTest, EmptyResultKeepsTheHeaderAndSelectsNothing) {
  list_->FillFromQuery(db_, "SELECT * FROM DP WHERE Name = 'none'", -1, -1);
  EXPECT_EQ(kColumns, Header());
  EXPECT_EQ(0, list_->GetItemCount());
  // An empty result still sets the header, and -1 means no row is selected.
  EXPECT_EQ(-1, list_->GetFirstSelected());
}

TEST_F(DBListTest, BadQueryIsPrintedAndKeepsTheOldRows) {
  list_->FillFromQuery(db_, "SELECT Name, Note FROM DP ORDER BY Name", -1, -1);
  ::testing::internal::CaptureStderr();
  list_->FillFromQuery(db_, "SELECT Nothing FROM Nowhere", -1, -1);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, printed.find("**** wxSQLite3 EXCEPTION code=")) << printed;
  EXPECT_NE(std::string::npos, printed.find("FILE:dblist:")) << printed;
  // The two-column header and rows from the previous good query remain.
  EXPECT_EQ((std::vector<std::string>{"Name", "Note"}), Header());
  ASSERT_EQ(2, list_->GetItemCount());
  EXPECT_EQ((std::vector<std::string>{"A2", "plain"}), Row(1));
}

TEST_F(DBListTest, ClosedDatabaseLeavesTheListUntouched) {
  list_->FillFromQuery(db_, "SELECT Name FROM DP", -1, -1);
  db_.Close();
  list_->FillFromQuery(db_, "SELECT Note FROM DP", -1, -1);
  EXPECT_EQ(std::vector<std::string>{"Name"}, Header());
  EXPECT_EQ(2, list_->GetItemCount());
  // On a closed database, even the stored query stays the previous one.
  EXPECT_EQ("SELECT Name FROM DP", list_->GetSql());
}

TEST_F(DBListTest, SortShowsTheArrowsButKeepsTheRowOrder) {
  list_->FillFromQuery(db_, "SELECT * FROM DP ORDER BY Name DESC", -1, -1);
  list_->Sort();
  // Sort marks column 0 with image 0. A column click on the same column switches it to image 1.
  EXPECT_EQ(0, list_->GetColumnImage(0)) << "arrow up";
  EXPECT_EQ(-1, list_->GetColumnImage(1));
  wxListEvent click(wxEVT_LIST_COL_CLICK, list_->GetId());
  click.m_col = 0;
  list_->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(1, list_->GetColumnImage(0)) << "arrow down";
  // The rows keep the DESC order from the query, so A2 stays first.
  EXPECT_EQ("A2", list_->GetItemText(0)) << "rows without data of their own compare equal";
}

TEST(ToSingleLineText, ReplacesLineBreaksInPlaceAndSqueezesBlanks) {
  struct Case {
    const char* in;
    const char* inPlace;
    const char* out;
  };
  // Each tab, CR and LF becomes one blank in the argument itself, and the returned copy squeezes
  // runs of blanks to one. Traced: "a\tb\r\n  c" becomes "a b    c" in place (four blanks) and "a
  // b c" returned. A lone "\n" becomes " ".
  const Case cases[] = {
      {"a\tb\r\n  c", "a b    c", "a b c"},
      {"  lead and trail  ", "  lead and trail  ", " lead and trail "},
      {"", "", ""},
      {"\n", " ", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    wxString text(c.in);
    EXPECT_EQ(c.out, ToSingleLineText(text));
    EXPECT_EQ(c.inPlace, text);
  }
}

}  // namespace
