// The user-selected positions page, its list and the new-position dialog (see
// user_select_page.h).
#include "gui/pages/user_select_page.h"

#include <wx/artprov.h>
#include <wx/sizer.h>

#include <cstdint>

#include "core/translation.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/dialog_look.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/opt_menu.h"
#include "gui/framework/settings_list.h"

namespace {

constexpr int kTitleText = 58;  // "Electrode Positions"
constexpr int kNoText = 100;
constexpr int kYesText = 169;
constexpr int kOkText = 78;
constexpr int kCancelText = 79;
// Used both as the dialog's title and as the special row's text.
constexpr const char* kCreateText = "Create 'Electrode Position'";
constexpr int kNameColumnWidth = 600;
constexpr int kImageSize = 16;

// The dialog's rows.
constexpr int kDialogListId = 9;
constexpr int kDialogRowHeight = 32;
constexpr int kDialogLabelWidth = 170;
constexpr int kDialogValueWidth = 10;
constexpr int kDialogSpacer = 10;
constexpr int kDialogBorder = 4;
constexpr int kDialogWidth = 560;
// Position of the OK button in the dialog's rows, counted from 0: A, B Remote, B, M, N Remote, N,
// then OK at 6.
constexpr int kOkRowIndex = 6;

wxBitmap Art(const char* id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); }
wxBitmap Dot(const char* id) {
  return wxArtProvider::GetBitmap(id, wxART_OTHER, wxSize(kImageSize, kImageSize));
}

wxString Coordinate(const WorldPoint& point) {
  // A remote electrode shows as "R"; otherwise only x, to two places, so 4 gives "4.00"; y and z
  // never appear.
  return point.remote ? wxString("R") : wxString::Format("%.2f", point.x);
}

}  // namespace

wxString UserPositionName(const WorldPoint& a, const WorldPoint& b, const WorldPoint& m,
                          const WorldPoint& n) {
  return "A: " + Coordinate(a) + " B: " + Coordinate(b) + " M: " + Coordinate(m) +
         " N: " + Coordinate(n);
}

// ---- UserSelectList ----

UserSelectList::UserSelectList(wxWindow* parent)
    : ZulListView(parent, wxID_ANY), images_(kImageSize, kImageSize, true) {
  images_.Add(Dot("zulART_USERSELECT_DOT_NOFOCUS_16x16"));
  images_.Add(Dot("zulART_USERSELECT_DOT_FOCUS_16x16"));
  SetImageList(&images_, wxIMAGE_LIST_SMALL);
}

UserSelectList::~UserSelectList() { SetImageList(nullptr, wxIMAGE_LIST_SMALL); }

void UserSelectList::SetupColumns() {
  ClearAll();
  InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, kNameColumnWidth);
  ZulListView::SetupColumns();
}

wxString UserSelectList::GetSpecialItemText() { return wxString("< ") + " " + kCreateText + " >"; }

int UserSelectList::GetRowImage(long row) const {
  wxListItem item;
  item.SetId(row);
  item.SetMask(wxLIST_MASK_IMAGE);
  return GetItem(item) ? item.GetImage() : -1;
}

void UserSelectList::Reload() {
  // Starts as the row selected before the reload, which is kept when no entry is current.
  long selected = GetFirstSelected();
  const std::optional<InstrumentSession::UserSelectRows> rows = GetSession().ReadUserSelectRows();
  // With no rows to read, the list, its origin and the focus stay as they were.
  if (!rows) return;
  Freeze();
  DeleteAllItems();
  // Kept so later commands act only on the list these rows came from.
  rowsOrigin_ = rows->origin;
  // Without a UserSelect list there is not even the special row: the list stays empty.
  if (rows->selectsPositions) {
    InsertSpecialItem();
    for (size_t index = 0; index < rows->labels.size(); ++index) {
      const bool isCurrent = static_cast<int>(index) == rows->selected;
      const long row = InsertItem(GetItemCount(), rows->labels[index],
                                  isCurrent ? kImageCurrent : kImageOrdinary);
      // The item data is the entry's index in the session's list; the special row sits at row 0,
      // so entry 2 is at row 3.
      SetItemData(row, static_cast<long>(index));
      if (isCurrent) selected = row;
    }
  }
  // An earlier selection past the new rows falls back to row 0, the special row when there are
  // rows.
  if (selected < 0 || selected >= GetItemCount()) selected = 0;
  Thaw();
  // With no rows at all, 0 is not below the count and nothing is selected.
  if (selected < GetItemCount()) {
    Focus(selected);
    EnsureVisible(selected);
    Select(selected, true);
  }
  SetFocus();
}

void UserSelectList::OnItemActivated(wxKeyEvent&) {
  if (RefuseIfMeasuring(this)) return;
  const long row = GetFirstSelected();
  if (row < 0) return;
  const long index = static_cast<long>(GetItemData(row));
  GetSession().SelectUserPosition(rowsOrigin_, static_cast<int>(index));
  // Reloads so the current-entry image moves to the chosen row.
  Reload();
}

void UserSelectList::OnSpecialItemActivated(wxKeyEvent&) {
  if (RefuseIfMeasuring(this)) return;
  // The dialog waits on the operator holding no lock; the instrument is marked as the
  // operator's meanwhile. The position is added only to the list the rows were read from.
  OperatorDialogScope operatorDialog;
  // The starts come from the same origin as the rows; none means the dialog is not shown.
  const std::optional<MoveElectrodeStarts> starts = GetSession().ReadElectrodeStarts(rowsOrigin_);
  if (!starts) return;
  MoveElectrodeDialog dialog(this, *starts);
  if (dialog.ShowModal() != wxID_OK) return;
  // The same four points give both the entry's name and its positions.
  GetSession().AddUserPosition(
      rowsOrigin_, UserPositionName(dialog.GetA(), dialog.GetB(), dialog.GetM(), dialog.GetN()),
      {dialog.GetA(), dialog.GetB(), dialog.GetM(), dialog.GetN()});
  Reload();
  SetFocus();
}

// ---- UserSelectTablePage ----

UserSelectTablePage::UserSelectTablePage(wxWindow* parent, bool flag)
    : ZulPage(parent, kUserSelectPageId, kTitleText, Art("zulART_MAIN_MENU_ELECTRODES_MOVE"),
              Art("zulART_TAB_ICONS_ELECTRODES_MOVE"), flag) {
  BuildPage(false);
}

wxWindow* UserSelectTablePage::CreateContent() {
  list_ = new UserSelectList(this);
  list_->SetupColumns();
  return list_;
}

void UserSelectTablePage::OnActivate() {
  active_ = true;
  // Each activation reads the rows again, so the current mark follows changes made while the page
  // was inactive.
  list_->Reload();
  list_->SetFocus();
}

void UserSelectTablePage::OnDeactivate() { active_ = false; }

// Every stored result reloads the rows, whatever its measurement id.
void UserSelectTablePage::OnResultStored(int) { list_->Reload(); }

// ---- MoveElectrodeDialog ----

MoveElectrodeDialog::MoveElectrodeDialog(wxWindow* parent, const MoveElectrodeStarts& starts)
    : KeypadDialog(parent, kCreateText, wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      starts_(starts),
      a_(0, 0, 0),
      b_(0, 0, 0),
      m_(0, 0, 0),
      n_(0, 0, 0) {
  list_ = new SettingsList(this, kDialogListId, kDialogRowHeight, kDialogLabelWidth,
                           kDialogValueWidth, kDialogSpacer, 0);
  // Each remote row offers No with client value 0 and Yes with 1; a value other than 0 reads as
  // remote.
  auto remoteRow = [this](int id, const char* label) {
    auto* row = new ChoiceSetting(list_, id, label, -1);
    row->Append(Translate(kNoText), reinterpret_cast<void*>(static_cast<intptr_t>(0)));
    row->Append(Translate(kYesText), reinterpret_cast<void*>(static_cast<intptr_t>(1)));
    return row;
  };
  std::vector<SettingsBase*> rows = {
      new NumericSetting(list_, kAId, "A [m]:", -1),
      remoteRow(kBRemoteId, "B Remote"),
      new NumericSetting(list_, kBId, "B [m]:", -1),
      new NumericSetting(list_, kMId, "M [m]:", -1),
      remoteRow(kNRemoteId, "N Remote"),
      new NumericSetting(list_, kNId, "N [m]:", -1),
      NewDialogButton(list_, wxID_OK, Translate(kOkText)),
      NewDialogButton(list_, wxID_CANCEL, Translate(kCancelText)),
  };
  // The OK row takes the focus: the keys of an edited field stay the field's.
  list_->SetRows(rows, kOkRowIndex);
  FitListToRows(list_);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(list_, 1, wxEXPAND | wxALL, kDialogBorder);
  SetSizer(sizer);
  sizer->SetSizeHints(this);
  // Height comes from the size hints; only the width is fixed, at 560 pixels.
  SetSize(wxSize(kDialogWidth, GetSize().y));
  Centre();
  SetAffirmativeId(wxID_OK);
  SetEscapeId(wxID_CANCEL);
}

NumericSetting* MoveElectrodeDialog::GetDistanceRow(int id) const {
  // FindWindow searches this dialog and its children by id; the cast gives null for a missing row
  // or one of another type.
  return dynamic_cast<NumericSetting*>(FindWindow(id));
}

ChoiceSetting* MoveElectrodeDialog::GetRemoteRow(int id) const {
  return dynamic_cast<ChoiceSetting*>(FindWindow(id));
}

bool MoveElectrodeDialog::TransferDataToWindow() {
  const int distanceRows[] = {kAId, kBId, kMId, kNId};
  // Only B and N have a remote row; 0 marks none for A and M.
  const int remoteRows[] = {0, kBRemoteId, 0, kNRemoteId};
  for (int i = 0; i < 4; ++i) {
    // An electrode the spread lacks leaves its rows as built.
    if (!starts_[i]) continue;
    const WorldPoint& at = *starts_[i];
    if (NumericSetting* row = GetDistanceRow(distanceRows[i]))
      row->SetDouble(at.remote ? 0.0 : at.x);
    if (remoteRows[i] != 0) {
      if (ChoiceSetting* row = GetRemoteRow(remoteRows[i])) row->SetValue(at.remote ? 1 : 0, 0);
    }
  }
  // All six input rows are enabled, including those of a missing electrode.
  for (int id : {kAId, kBRemoteId, kBId, kMId, kNRemoteId, kNId}) EnableWindowById(this, id, true);
  return true;
}

bool MoveElectrodeDialog::TransferDataFromWindow() {
  // A missing row reads as distance 0 and not remote.
  auto distance = [this](int id) {
    NumericSetting* row = GetDistanceRow(id);
    return row != nullptr ? row->GetDouble() : 0.0;
  };
  auto remote = [this](int id) {
    ChoiceSetting* row = GetRemoteRow(id);
    return row != nullptr && row->GetValue() != 0;
  };
  a_ = WorldPoint(distance(kAId), 0, 0);
  // A and M are never remote; a remote B keeps whatever distance its field holds, so B Remote Yes
  // with 5 gives x 5 marked remote, named "R".
  b_ = WorldPoint(distance(kBId), 0, 0, remote(kBRemoteId));
  m_ = WorldPoint(distance(kMId), 0, 0);
  n_ = WorldPoint(distance(kNId), 0, 0, remote(kNRemoteId));
  return true;
}

// F10 asks AcceptIfValid to close with wxID_OK.
void MoveElectrodeDialog::OnF10Key() { AcceptIfValid(wxID_OK); }
