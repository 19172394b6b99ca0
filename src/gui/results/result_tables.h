// The result tables: the newest stored values of the active task's data points (self
// potential, apparent resistivity, IP windows and resistances of the measuring channels) read
// from the project database with a query built from integers only, and the values the
// hardware channels hold in memory, ordered by channel; with the spread text both share.
// GUI thread only.
#pragma once

#include <vector>

#include "gui/framework/dblist.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/page.h"

class Task;

constexpr int kResTablePageId = 7038;
constexpr int kNoDatapointsTablePageId = 7036;
constexpr const char* kResTableLimitKey = "/UI/ResultRESTable/SQLLimit";
constexpr int kDefaultResTableLimit = 50;

// The spread of a value over its stacked cycles as the result tables show it: empty without
// cycles, the deviation itself for a value of about zero, else the relative deviation in
// percent (in brackets for a single cycle), ">100%" from the value's size on.
wxString ResultSpreadText(double value, double sdev, int cycles);

// The query of the task's newest values, at most `limit` rows, newest first.
wxString ResultTableQuery(int taskId, int limit);
// Its value and data-type columns.
constexpr int kResultValueColumn = 3;
constexpr int kResultDatatypeColumn = 4;

using ResultValueRow = InstrumentSession::ResultValueRow;
// Runs the query and appends its rows, the value and data type read from the columns given.
// False when the database is closed or the query fails (printed); a row that fails is printed
// and ends the rows.
bool ReadResultRows(wxSQLite3Database& database, const wxString& query, int valueColumn,
                    int datatypeColumn, std::vector<ResultValueRow>& rows);

class RESList : public DBList {
 public:
  RESList(wxWindow* parent, int id, int mode);

  using DBList::Fill;
  int GetMode() const { return mode_; }
  void SetupColumns() override;
  // Runs the query and shows its rows; the value and data-type columns give the value texts.
  // A closed database or a query that fails leaves the rows as they were.
  void Fill(wxSQLite3Database& database, const wxString& query, int valueColumn, int datatypeColumn,
            Task* task);
  // Shows the rows, the first selected.
  void ShowRows(const std::vector<ResultValueRow>& rows);

 private:
  int mode_;
};

class RESTablePage : public ZulPage {
 public:
  explicit RESTablePage(wxWindow* parent);

  wxWindow* CreateContent() override;
  void OnProjectChanged() override {}
  void OnTaskChanged() override;
  void OnActivate() override;

  RESList* GetList() const { return list_; }

 private:
  // The open project's active task's newest values; without a project the rows stay.
  void Reload();

  RESList* list_ = nullptr;
};

// The values the transmitter (channel 0) and the enabled receiver channels (1 to 14) hold.
class NoDPList : public ZulListView {
 public:
  NoDPList(wxWindow* parent, int id);

  using ZulListView::Fill;
  void SetupColumns() override;
  // Shows every held value with `number` in the first column; keeps the selected row index.
  void Fill(int number);
};

class NoDatapointsTablePage : public ZulPage {
 public:
  explicit NoDatapointsTablePage(wxWindow* parent);

  wxWindow* CreateContent() override;
  void OnActivate() override;
  void OnResultStored(int measureId) override;

  NoDPList* GetList() const { return list_; }

 private:
  NoDPList* list_ = nullptr;
};
