// A keypad list that fills itself from one SQL query: a column per result column titled by
// its name, a row per result row, cell texts on one line, REAL cells as "%6.3f", and optionally
// a value column and a datatype column shown through the measured-value formatter. It keeps
// the result set and the SQL text of its last fill. A failing query or row is printed and
// never thrown; the list keeps what it had. Callers build the SQL from numbers or bound values
// only. GUI thread only.
#pragma once

#include <wx/wxsqlite3.h>

#include "gui/framework/list_view.h"

class DBList : public ZulListView {
 public:
  DBList(wxWindow* parent, int id);
  ~DBList() override;

  // Removes every row and column and inserts one column per column of the held result.
  void SetupColumns() override;
  // A column index below 0: the list has no such column. The first row is selected.
  virtual void FillFromQuery(wxSQLite3Database& database, const wxString& sql, int valueColumn,
                             int datatypeColumn);

  const wxString& GetSql() const { return sql_; }

 protected:
  wxSQLite3ResultSet resultSet_;
  wxString sql_;
};

// Replaces every tab, carriage return and line feed of `text` by a blank, in `text` itself,
// and returns a copy in which every run of blanks is one blank.
wxString ToSingleLineText(wxString& text);
