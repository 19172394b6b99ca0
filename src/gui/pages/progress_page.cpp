// The progress page and its list (see progress_page.h): the rows by the Instrument's readiness,
// the event-log rows, the keys of the list and the start of measuring. The log options are in
// progress_log_options.cpp, the new-station dialog in new_station_dialog.cpp.
#include "gui/pages/progress_page.h"

#include <wx/artprov.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include <optional>

#include "core/message.h"
#include "core/translation.h"
#include "core/ui_message_server.h"
#include "engine/readiness.h"
#include "gui/framework/art_provider.h"
#include "gui/framework/fonts.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/measuring_dialogs.h"

namespace {

// Title and texts of the translation table.
constexpr int kTitleText = 11;         // "Progress"
constexpr int kTimeColumnText = 106;   // "Time"
constexpr int kEventColumnText = 107;  // "Event"
constexpr int kStartText = 99;         // "Start Measuring"
constexpr int kStopText = 129;         // "Stop Measuring"
constexpr int kTaskMissingText = 147;  // "Task is missing. Please create a new task!"
constexpr int kNewStationText = 177;   // "Create New Station (Roll Along)"
// These three texts are not looked up in the translation table; they are passed to the rows and
// dialogs as written.
constexpr const char* kEmergencyStopText = "EMERGENCY STOP";
constexpr const char* kSelectPositionText = "< Select Electrode position >";
constexpr const char* kPreparingText = "Preparing to measure...";

// Column widths: the time and the rest of the 640-pixel screen.
constexpr int kTimeColumnWidth = 95;
// Together with the time column this gives 635 pixels, leaving a few pixels of the 640 spare.
constexpr int kEventColumnWidth = 540;

// The station-information panel.
const wxColour kInfoBackground(239, 235, 231);
constexpr int kInfoPanelHeight = 56;
constexpr int kInfoRowHeight = 52;
constexpr int kInfoWrapWidth = 630;
constexpr int kPageSpacer = 4;

// The list's own look (log rows) and the look of warning and action rows.
const wxColour kLogTextColour(73, 123, 157);
const wxColour kListBackground(224, 224, 224);
const wxColour kActionTextColour(0, 0, 40);

// The row images in the order of ProgressList::Image.
const char* const kRowImages[] = {
    "zulART_MISC_DOT_GREY_16x16",         "zulART_MISC_ARROW_RIGHT_GREEN_16x16",
    "zulART_MISC_WRONG_WAY_SIGN_16x16",   "zulART_MISC_ARROW_RIGHT_GREEN_16x16",
    "zulART_MISC_ARROW_LEFT_RIGHT_16x16", "zulART_MISC_ARROW_RIGHT_GREEN_16x16",
    "zulART_MISC_DOT_BLUE_16x16",
};
// Seven images, which matches the size of imageIndex_ and the bound that OnGetItemImage checks row
// images against.
constexpr int kRowImageCount = sizeof(kRowImages) / sizeof(kRowImages[0]);
constexpr int kRowImageSize = 16;

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }

// For example, "Start Measuring" becomes "< Start Measuring >", the same bracket style the
// position placeholder uses.
wxString Bracketed(const wxString& text) { return "< " + text + " >"; }

// An action row has an empty time and a logId of -1, so its Time column stays blank and it is
// never taken for a log entry.
ProgressRow ActionRow(const wxString& text, int image, int action) {
  ProgressRow row;
  row.text = Bracketed(text);
  row.image = image;
  row.action = action;
  return row;
}

// A warning row has action 0, so Return on it falls to the default case in OnKeyDown and does
// nothing.
ProgressRow WarningRow(const wxString& text) {
  ProgressRow row;
  row.text = text;
  row.image = ProgressList::kImageDot;
  return row;
}

bool IsMeasuringNow() { return GetSession().IsMeasuring(); }

// Queues a page event on the window; it climbs to the main frame.
void QueueZulEvent(wxWindow* window, wxEventType type, int number) {
  // AddPendingEvent queues the event for the event loop, so the main frame handles it after the
  // current key handler has returned.
  ZulEvent event(type);
  event.number = number;
  window->GetEventHandler()->AddPendingEvent(event);
}

}  // namespace

GridPoint SumOfPoints(const GridPoint& left, const GridPoint& right) {
  if (left.remote) return left;
  if (right.remote) return right;
  // Neither point is remote here, so the coordinates add component by component: (1,2,0) plus
  // (3,0,0) gives (4,2,0), not remote.
  return GridPoint(left.x + right.x, left.y + right.y, left.z + right.z, false);
}

// ---------------------------------------------------------------------------------------
// ProgressList

ProgressList::ProgressList(wxWindow* parent)
    : PageListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                   wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxLC_SINGLE_SEL) {
  SetFont(GuiFont(kTextFontPx));
  SetForegroundColour(kLogTextColour);
  SetTextColour(kLogTextColour);
  SetBackgroundColour(kListBackground);
  wxFont actionFont = GuiFont(kTextFontPx);
  actionFont.SetStyle(wxFONTSTYLE_ITALIC);
  // The list owns both attributes and deletes them in the destructor. OnGetItemAttr hands out the
  // same pointers on every call.
  warningAttr_ = new wxItemAttr(kActionTextColour, wxNullColour, actionFont);
  actionAttr_ = new wxItemAttr(kActionTextColour, wxNullColour, actionFont);
  images_ = new wxImageList(kRowImageSize, kRowImageSize);
  // Images are added in the order of kRowImages, so imageIndex_[i] maps a ProgressRow image number
  // to its slot in the image list.
  for (int i = 0; i < kRowImageCount; ++i)
    imageIndex_[i] = AddImageIfValid(*images_, Art(kRowImages[i]));
  // AssignImageList gives the image list to the control, which deletes it; that is why the
  // destructor does not delete images_.
  AssignImageList(images_, wxIMAGE_LIST_SMALL);
  SetupColumns();

  Bind(wxEVT_LIST_ITEM_SELECTED, &ProgressList::OnItemSelected, this);
  Bind(wxEVT_LIST_ITEM_ACTIVATED, &ProgressList::OnItemActivated, this);
  Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &ProgressList::OnItemRightClick, this);
  Bind(wxEVT_KEY_DOWN, &ProgressList::OnKeyDown, this);
  Bind(wxEVT_CHAR_HOOK, &ProgressList::OnCharHook, this);
}

ProgressList::~ProgressList() {
  delete warningAttr_;
  delete actionAttr_;
}

void ProgressList::SetupColumns() {
  InsertColumn(0, Translate(kTimeColumnText), wxLIST_FORMAT_LEFT, kTimeColumnWidth);
  InsertColumn(1, Translate(kEventColumnText), wxLIST_FORMAT_LEFT, kEventColumnWidth);
}

const ProgressRow* ProgressList::GetRow(long row) const {
  if (row < 0) return nullptr;
  auto index = static_cast<size_t>(row);
  // The rows are numbered as if the three vectors were joined: warnings first, then actions, then
  // log. With 1 warning, 2 actions and 3 log rows, row 4 becomes 4-1=3, then 3-2=1, which is
  // log_[1]. Any row past the end gives nullptr.
  for (const std::vector<ProgressRow>* section : {&warnings_, &actions_, &log_}) {
    if (index < section->size()) return &(*section)[index];
    index -= section->size();
  }
  return nullptr;
}

int ProgressList::GetRowAction(long row) const {
  const ProgressRow* found = GetRow(row);
  // Rows beyond the list return 0, the same as a warning or log row, so callers treat them as
  // having no action.
  return found != nullptr ? found->action : 0;
}

int ProgressList::GetRowLogId(long row) const {
  const ProgressRow* found = GetRow(row);
  return found != nullptr ? found->logId : -1;
}

wxString ProgressList::OnGetItemText(long item, long column) const {
  const ProgressRow* row = GetRow(item);
  if (row == nullptr) return wxString();
  return column == 0 ? row->time : column == 1 ? row->text : wxString();
}

int ProgressList::OnGetItemImage(long item) const {
  const ProgressRow* row = GetRow(item);
  // -1 tells the virtual list to draw no image. This covers rows beyond the end, out-of-range
  // image numbers, and, through imageIndex_, images that did not load.
  if (row == nullptr || row->image < 0 || row->image >= kRowImageCount) return -1;
  return imageIndex_[row->image];
}

wxItemAttr* ProgressList::OnGetItemAttr(long item) const {
  if (item < 0) return nullptr;
  const auto index = static_cast<size_t>(item);
  if (index < warnings_.size()) return warningAttr_;
  if (index < warnings_.size() + actions_.size()) return actionAttr_;
  // Log rows get no attribute, so they use the colours and font the constructor set on the whole
  // list.
  return nullptr;
}

void ProgressList::Refresh() {
  const InstrumentSession::LoadedTaskProgress progress =
      GetSession().ReadLoadedTaskProgress(kProgressLogRows);

  // The item count drops to zero before the vectors are cleared, so no callback from the virtual
  // list reads rows while they are being rebuilt.
  SetItemCount(0);
  warnings_.clear();
  actions_.clear();
  log_.clear();

  const int code = progress.readiness;
  switch (code) {
    case kReady:
      actions_.push_back(ActionRow(Translate(kStartText), kImageStart, PROGRESS_ROW_START));
      break;
    case kNoTask:
      actions_.push_back(
          ActionRow(Translate(kTaskMissingText), kImageWrongWay, PROGRESS_ROW_TASK_MISSING));
      break;
    case kEmergencyStopEngaged:
      actions_.push_back(
          ActionRow(kEmergencyStopText, kImageWrongWay, PROGRESS_ROW_EMERGENCY_STOP));
      break;
    case kNoDatapointsLeft:
      warnings_.push_back(WarningRow(kNoDatapointsText));
      break;
    case kMeasuring:
      actions_.push_back(ActionRow(Translate(kStopText), kImageStop, PROGRESS_ROW_STOP));
      break;
    case kDiskSpaceLow:
      warnings_.push_back(WarningRow(kDiskSpaceLowText));
      break;
    default:
      // Hardware missing, no project, no station, no protocol: the operator sees the log and,
      // without a station, the row that creates one.
      break;
  }

  // While measuring, row 0 is selected, which is the stop row since no warning is added in that
  // case. Otherwise the first action row is selected, or the position row once it is added.
  long selection = 0;
  if (code != kMeasuring) {
    selection = static_cast<long>(warnings_.size());
    if (progress.hasTask) {
      // The new-station row is offered whatever the readiness code is, provided a task is loaded
      // and measuring is not under way.
      if (!progress.hasStation || progress.spreadHasPositions) {
        actions_.push_back(
            ActionRow(Translate(kNewStationText), kImageStart, PROGRESS_ROW_NEW_STATION));
      }
      if (progress.selectsPositions) {
        ProgressRow row;
        row.text = progress.selectedPosition.value_or(wxString(kSelectPositionText));
        row.image = kImagePosition;
        row.action = PROGRESS_ROW_SELECT_POSITION;
        actions_.push_back(row);
        // This is the index of the position row just added, the last action row. With one warning
        // and two action rows it is 1+2-1=2.
        selection = static_cast<long>(warnings_.size() + actions_.size()) - 1;
      }
    }
  }

  // Without an open project there is no log to read; without a task there is no task's log.
  for (const InstrumentSession::TaskLogRow& entry : progress.log) {
    ProgressRow row;
    row.time = entry.time.Format("%H:%M");
    // The log text is cut to kProgressLogTextChars characters, and the time is shown as hours and
    // minutes only.
    row.text = entry.text.Left(kProgressLogTextChars);
    row.image = kImageLog;
    row.logId = entry.id;
    log_.push_back(row);
  }

  const long count = static_cast<long>(warnings_.size() + actions_.size() + log_.size());
  SetItemCount(count);
  // If there are no rows, for example one warning that is not counted, nothing is selected.
  // lastAction_ then reads 0 for the row beyond the end.
  if (selection < count) {
    SetItemState(selection, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EnsureVisible(selection);
  }
  // Return acts on lastAction_, so it has to follow the rebuilt rows and not the rows the list
  // showed before.
  lastRow_ = selection;
  lastAction_ = GetRowAction(selection);
}

void ProgressList::Reload() {
  Refresh();
  // Called by its full name, because a plain Refresh() inside this class rebuilds the rows instead
  // of repainting them.
  wxListView::Refresh(true);
}

void ProgressList::ShowPauseDialog() {
  RunPauseDialog(this, true);
  Refresh();
}

void ProgressList::SetActionText(int action, const wxString& text) {
  // Only the first action row with this code is changed. The change lasts only until the next
  // Refresh() rebuilds the rows.
  for (ProgressRow& row : actions_) {
    if (row.action != action) continue;
    row.text = text;
    wxListView::Refresh(true);
    return;
  }
}

void ProgressList::OnItemSelected(wxListEvent& event) {
  // The remembered row and action drive Return and the arrow keys. Skip lets other handlers still
  // see the selection.
  lastRow_ = event.GetIndex();
  lastAction_ = GetRowAction(lastRow_);
  event.Skip();
}

void ProgressList::OnItemActivated(wxListEvent&) {
  // Return is the key handler's.
}

void ProgressList::OnItemRightClick(wxListEvent& event) {
  const long row = event.GetIndex();
  if (row >= 0) {
    // The clicked row is focused and selected first, so the options menu works on that row. A
    // click below the rows still opens the menu, at the click point.
    SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    EnsureVisible(row);
    Select(row);
  }
  ShowOptions(event.GetPoint());
}

void ProgressList::StartOrPause() {
  if (IsMeasuringNow()) {
    ShowPauseDialog();
    return;
  }
  // From the operator's key until the start is posted or given up, as under the warning that
  // follows: a console line that comes meanwhile is refused rather than changing what the
  // operator is starting, or starting a run of its own.
  OperatorDialogScope operatorDialog;
  // Readiness is read again at the moment of the key, not taken from the rows, which may be older.
  // Any other code means the key starts nothing.
  if (GetSession().MeasuringReadiness(false) == kReady) ProgressPage::StartMeasuring(this);
}

void ProgressList::StepPosition(int direction) {
  const std::optional<wxString> position = GetSession().StepLoadedTaskPosition(direction);
  // If the session cannot step, nothing changes. Otherwise the new text is set and then the rows
  // are rebuilt from the session.
  if (!position) return;
  SetActionText(PROGRESS_ROW_SELECT_POSITION, *position);
  Refresh();
}

wxPoint ProgressList::OptionsPoint() {
  const long selected = GetFirstSelected();
  wxRect cell;
  if (selected < 0 || !GetSubItemRect(selected, 0, cell)) return wxDefaultPosition;
  wxRect top;
  const int topY = GetItemRect(GetTopItem(), top) ? top.y : 0;
  // The x value is the right edge of the first column minus one. The y value is measured from the
  // top visible row: a cell at y=80 with the top row at y=20 gives 60.
  return wxPoint(cell.x + cell.width - 1, cell.y - topY);
}

void ProgressList::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() != WXK_F10) {
    event.Skip();
    return;
  }
  StartOrPause();
}

void ProgressList::OnKeyDown(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_TAB:
      QueueZulEvent(this, zulEVT_NAVIGATE,
                    event.ShiftDown() ? NAVIGATE_PREVIOUS_PAGE : NAVIGATE_NEXT_PAGE);
      return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      // Return acts on the last selected row's action code rather than asking the list for its
      // current selection.
      switch (lastAction_) {
        case PROGRESS_ROW_START:
        case PROGRESS_ROW_STOP:
          StartOrPause();
          break;
        case PROGRESS_ROW_NEW_STATION:
          ProgressPage::CreateNewStation(this);
          break;
        case PROGRESS_ROW_TASK_MISSING:
          QueueZulEvent(this, zulEVT_SHOW_WINDOW, kTasksPageId);
          break;
        default:
          break;
      }
      return;
    case WXK_LEFT:
    case WXK_RIGHT:
      // Right steps forward (+1) and left steps back (-1). This happens only on the position row
      // and only while not measuring.
      if (!IsMeasuringNow() && lastAction_ == PROGRESS_ROW_SELECT_POSITION)
        StepPosition(event.GetKeyCode() == WXK_RIGHT ? 1 : -1);
      return;
    case WXK_F10:
      StartOrPause();
      return;
    case WXK_F11:
      ShowOptions(OptionsPoint());
      return;
    case WXK_ALT:
    case WXK_F9:
    case WXK_F12: {
      wxWindow* page = GetParent();
      // A copy of the key, with the page as its object, is given to the page first. Only if the
      // page does not process it is the original skipped on to the next handler.
      wxKeyEvent copy(event);
      copy.SetEventObject(page);
      if (page == nullptr || !page->GetEventHandler()->ProcessEvent(copy)) event.Skip();
      return;
    }
    default:
      // Skipping leaves the list's own keys, such as the up and down arrows, to the control.
      event.Skip();
  }
}

// ---------------------------------------------------------------------------------------
// ProgressPage

ProgressPage::ProgressPage(wxWindow* parent)
    : ZulPage(parent, kProgressPageId, kTitleText, Art("zulART_MAIN_MENU_PROGRESS"),
              Art("zulART_TAB_ICONS_PROGRESS"), true) {
  infoText_ = nullptr;
  list_ = nullptr;
  // BuildPage creates the info text and the list and sets the two pointers cleared just above.
  BuildPage(false);
}

void ProgressPage::BuildPage(bool separator) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(kPageSpacer, kPageSpacer);
  sizer->Add(CreateHeader(), 0, wxEXPAND | wxALL, 0);
  sizer->Add(kPageSpacer, kPageSpacer);
  if (separator) {
    sizer->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL),
               0, wxEXPAND | wxLEFT | wxRIGHT, 0);
  }
  auto* panel =
      new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
  // Bold font and a fixed minimum height keep two lines of station information in the panel.
  panel->SetFont(GuiFont(kTextFontPx, wxFONTWEIGHT_BOLD));
  panel->SetMinSize(wxSize(-1, kInfoPanelHeight));
  panel->SetBackgroundColour(kInfoBackground);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->SetMinSize(wxSize(-1, kInfoRowHeight));
  infoText_ = new wxStaticText(panel, kStationInfoTextId, wxEmptyString);
  infoText_->Wrap(kInfoWrapWidth);
  row->Add(infoText_, 0, wxEXPAND);
  panel->SetSizer(row);
  sizer->Add(panel, 0, wxEXPAND);
  content_ = CreateContent();
  // Proportion 1 gives the list all the height left below the header and the info panel.
  sizer->Add(content_, 1, wxEXPAND);
  SetSizer(sizer);
}

wxWindow* ProgressPage::CreateContent() {
  list_ = new ProgressList(this);
  return list_;
}

void ProgressPage::RefreshList() { list_->Refresh(); }

void ProgressPage::OnProjectChanged() {}

void ProgressPage::OnTaskChanged() {
  // A hidden page skips the rebuild, and OnActivate rebuilds the rows when the page is shown.
  if (!IsShownOnScreen()) return;
  RefreshList();
  list_->SetFocus();
  StationInfoText();
}

void ProgressPage::UpdateTitle() { ZulPage::UpdateTitle(); }

void ProgressPage::OnActivate() {
  active_ = true;
  StationInfoText();
  RefreshList();
  list_->SetFocus();
}

void ProgressPage::OnDeactivate() { active_ = false; }

void ProgressPage::OnMeasureStateChanged(int) {
  RefreshList();
  // The rebuild alone does not repaint, so the repaint is called by its full name.
  list_->wxListView::Refresh(true);
  StationInfoText();
}

void ProgressPage::OnTxStopStateChanged(bool) {
  RefreshList();
  list_->wxListView::Refresh(true);
}

void ProgressPage::OnLogRecord(ZulEvent&) {
  // Reload both rebuilds and repaints, so a new log entry appears straight away.
  list_->Reload();
  StationInfoText();
}

void ProgressPage::OnResultStored(int) { StationInfoText(); }

void ProgressPage::OnUpdateInfo(wxEvent& event) {
  StationInfoText();
  // Skip lets the info event reach other handlers after the text is updated.
  event.Skip();
}

void ProgressPage::StationInfoText() {
  const InstrumentSession::LoadedStationInfo info = GetSession().ReadLoadedStationInfo();
  wxString text;
  if (!info.hasSpread) {
    // Without spread information, neither the station line nor the cable count is shown.
    text = "No spread info";
  } else {
    if (info.hasStation) {
      text << "Station at: " << PositionToText(info.station)
           << " (Meters: " << PositionToText(info.stationM)
           << " Spread extent: " << PositionToText(info.extentFromM) << " to "
           << PositionToText(info.extentToM) << ")\n";
    }
    text << "Cables in use: " << info.cablesInUse;
  }
  // An unchanged text returns here, so the label is not set and rewrapped again.
  if (infoText_->GetLabel() == text) return;
  infoText_->SetLabel(text);
  // Wrap works on the label as set, so a new label has to be wrapped again to stay within
  // kInfoWrapWidth.
  infoText_->Wrap(kInfoWrapWidth);
}

void ProgressPage::StartMeasuring(ProgressList* list) {
  // If the warning is declined or the start does not go ahead, the rows stay as they were.
  // Otherwise the rebuild shows the stop row.
  if (!StartMeasuringAfterWarning(list, MeasuringStart::kMeasuringPages, kPreparingText)) return;
  list->Refresh();
}
