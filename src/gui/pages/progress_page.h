// The progress page, first page of the measuring category: whether the loaded task can be
// measured, the rows that start and stop measuring, create the next roll-along station and
// step user-selected electrode positions, and the task's 20 newest event-log entries with
// their options. Its rows are rebuilt from what the session reads of the loaded task at every
// change it hears of; it keeps no measurement state of its own. GUI thread only.
#pragma once

#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <vector>

#include "gui/framework/page.h"
#include "gui/framework/page_mgr.h"
#include "layout/point.h"

// Action codes of the action rows; warning and log rows carry 0.
constexpr int PROGRESS_ROW_START = -1000;
constexpr int PROGRESS_ROW_STOP = -999;
constexpr int PROGRESS_ROW_NEW_STATION = -997;
constexpr int PROGRESS_ROW_TASK_MISSING = -996;
constexpr int PROGRESS_ROW_SELECT_POSITION = -995;
constexpr int PROGRESS_ROW_EMERGENCY_STOP = -994;

// Command ids of the log options.
constexpr int LOG_OPTION_DELETE_MEASUREMENTS = 7999;
constexpr int LOG_OPTION_UNDELETE_DATASET = 8000;
constexpr int LOG_OPTION_DELETE_DATASET = 8001;

// Window ids of the page and of its station-information text.
constexpr int kStationInfoTextId = 8595;
// Window id of the tasks page, shown from the task-missing row.
constexpr int kTasksPageId = 7020;
// How many of the task's newest log entries the list shows, and how much of each text.
constexpr int kProgressLogRows = 20;
constexpr size_t kProgressLogTextChars = 100;

struct ProgressRow {
  wxString time;
  wxString text;
  int image = 0;
  int action = 0;
  int logId = -1;
};

// The sum of two points as stations and spreads add up: remote when either is remote, and then
// the remote point itself (the left one when both are); otherwise the coordinates add.
GridPoint SumOfPoints(const GridPoint& left, const GridPoint& right);

class ProgressList : public PageListView {
 public:
  // Indices of the row images.
  enum Image {
    kImageDot = 0,
    kImageStart = 3,
    kImageWrongWay = 2,
    kImagePosition = 4,
    kImageStop = 5,
    kImageLog = 6,
  };

  explicit ProgressList(wxWindow* parent);
  ~ProgressList() override;

  // Column titles and widths (the list shows no header).
  void SetupColumns();
  // The "Log options" menu of the selected log row; `point` in the list's coordinates.
  virtual void ShowOptions(const wxPoint& point);
  // A rebuild, then a repaint.
  virtual void Reload();

  // Rebuilds the rows and the selection from the loaded task's state as the session reads it
  // at one time. It hides the toolkit's repaint on purpose: inside the list a plain
  // Refresh() rebuilds, and the repaint is called by its full name, wxListView::Refresh.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
  void Refresh();
#pragma GCC diagnostic pop
  // The pause dialog (stop or resume), then a rebuild.
  void ShowPauseDialog();
  // Column 1 of the first action row with the code, repainted; nothing without such a row.
  void SetActionText(int action, const wxString& text);

  int GetRowAction(long row) const;
  int GetRowLogId(long row) const;
  const ProgressRow* GetRow(long row) const;
  int GetWarningCount() const { return static_cast<int>(warnings_.size()); }
  int GetActionCount() const { return static_cast<int>(actions_.size()); }
  int GetLogCount() const { return static_cast<int>(log_.size()); }
  long GetLastSelectedRow() const { return lastRow_; }
  int GetLastSelectedAction() const { return lastAction_; }

  // The virtual list's callbacks: the row's texts, image and look (the warning and action
  // rows' own, none for a log row); empty beyond the rows.
  wxString OnGetItemText(long item, long column) const override;
  int OnGetItemImage(long item) const override;
  wxItemAttr* OnGetItemAttr(long item) const override;

 private:
  void OnItemSelected(wxListEvent& event);
  void OnItemActivated(wxListEvent& event);
  void OnItemRightClick(wxListEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  // F10 reaches the frame's global handler first unless the list takes it here.
  void OnCharHook(wxKeyEvent& event);
  // Return on the start or stop row, and F10.
  void StartOrPause();
  void StepPosition(int direction);
  // Where F11 opens the menu: beside the selected row's first column, relative to the top
  // visible row; the default position without a row or rectangle.
  wxPoint OptionsPoint();

  std::vector<ProgressRow> warnings_;
  std::vector<ProgressRow> actions_;
  std::vector<ProgressRow> log_;
  long lastRow_ = -1;
  int lastAction_ = -1;
  wxItemAttr* warningAttr_;
  wxItemAttr* actionAttr_;
  // Owned by the list; the index of each row image in it (-1 for an image that did not load).
  wxImageList* images_;
  int imageIndex_[7] = {-1, -1, -1, -1, -1, -1, -1};
};

class ProgressPage : public ZulPage {
 public:
  explicit ProgressPage(wxWindow* parent);

  void BuildPage(bool separator) override;
  wxWindow* CreateContent() override;
  void OnProjectChanged() override;
  void OnTaskChanged() override;
  void UpdateTitle() override;
  void OnActivate() override;
  void OnDeactivate() override;
  void OnMeasureStateChanged(int measuring) override;
  void OnTxStopStateChanged(bool stopEngaged) override;
  void OnLogRecord(ZulEvent& event) override;
  void OnResultStored(int measureId) override;
  virtual void OnUpdateInfo(wxEvent& event);

  // The station-information text of the loaded task.
  void StationInfoText();
  // Starts measuring the loaded task: the electric-shock warning, then the session's start
  // from the measuring pages.
  static void StartMeasuring(ProgressList* list);
  // The new-station dialog and, on OK, the new station (new_station_dialog.cpp).
  static void CreateNewStation(ProgressList* list);

  ProgressList* GetList() const { return list_; }
  wxStaticText* GetInfoText() const { return infoText_; }

 private:
  void RefreshList();

  wxStaticText* infoText_ = nullptr;
  ProgressList* list_ = nullptr;
};
