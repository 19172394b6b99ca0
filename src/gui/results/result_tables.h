// The database result table: the newest stored values of the active task's data points (self
// potential, apparent resistivity, IP windows and resistances of the measuring channels) as a
// list page, read from the project database with a query built from integers only, and the
// spread text both result tables share. GUI thread only.
#pragma once

#include "gui/framework/dblist.h"
#include "gui/framework/page.h"

class Project;
class Task;

constexpr int kResTablePageId = 7038;
constexpr const char* kResTableLimitKey = "/UI/ResultRESTable/SQLLimit";
constexpr int kDefaultResTableLimit = 50;

// The spread of a value over its stacked cycles as the result tables show it: empty without
// cycles, the deviation itself for a value of about zero, else the relative deviation in
// percent (in brackets for a single cycle), ">100%" from the value's size on.
wxString ResultSpreadText(double value, double sdev, int cycles);

// The query of the task's newest values, at most `limit` rows, newest first.
wxString ResultTableQuery(int taskId, int limit);

class RESList : public DBList {
 public:
  RESList(wxWindow* parent, int id, int mode);

  void SetupColumns() override;
  // Reads the project's active task's newest values (none without a project).
  void BuildQuery(Project* project, Task* task);
  // Runs the query and shows its rows; the value and data-type columns give the value texts.
  void Fill(wxSQLite3Database& database, const wxString& query, int valueColumn, int datatypeColumn,
            Task* task);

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
  // The instrument's open project and loaded task, under the Instrument lock.
  void Reload();

  RESList* list_ = nullptr;
};
