// The new-station dialog (see new_station_dialog.h) and the progress page's creation of the
// next station, which plans it from the loaded task before the dialog and adds it after the
// dialog, only to the task it was planned on.
#include "gui/pages/new_station_dialog.h"

#include <wx/sizer.h>
#include <wx/valtext.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/translation.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/dialog_look.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/settings_list.h"
#include "gui/pages/progress_page.h"
#include "gui/pages/sync_progress.h"

namespace {

constexpr int kTitleText = 178;            // "Create New Station (Roll Along)"
constexpr int kStationTypeText = 179;      // "Type of Station"
constexpr int kStationPositionText = 180;  // "Station Position (electrode distances)"
constexpr int kOkText = 78;
constexpr int kCancelText = 79;

// The rows' list: 32-pixel rows, fields 170 wide, 10 pixels before and after the rows' contents.
constexpr int kListId = 0;
constexpr int kRowHeight = 32;
constexpr int kFieldWidth = 170;
constexpr int kRowMargin = 10;
constexpr int kOkRowIndex = 4;
constexpr int kSpacer = 12;
constexpr int kListBorder = 4;

constexpr const char* kSyncTitle = "Syncronize task";
constexpr const char* kSyncMessage = "Creating datapoints";

}  // namespace

NewStationDlg::NewStationDlg(wxWindow* parent, const InstrumentSession::NewStationPlan& plan)
    : KeypadDialog(parent, Translate(kTitleText), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      plan_(plan),
      lastStation_(plan.lastStation),
      proposal_(plan.proposal) {
  CreateControls();
  SetAffirmativeId(wxID_OK);
  SetEscapeId(wxID_CANCEL);
  Bind(wxEVT_UPDATE_UI, &NewStationDlg::OnUpdateInfo, this, kStationTextId);
}

void NewStationDlg::CreateControls() {
  list_ = new SettingsList(this, kListId, kRowHeight, kFieldWidth, kRowMargin, kRowMargin, 0);
  // Rows are made on their list, so that they share its state.
  const wxString position(Translate(kStationPositionText));
  x_ = new NumericSetting(list_, kXId, position + "[X]:", -1);
  y_ = new NumericSetting(list_, kYId, position + "[Y]:", -1);
  z_ = new NumericSetting(list_, kZId, position + "[Z]:", -1);
  choice_ = new ChoiceSetting(list_, kChoiceId, wxString(Translate(kStationTypeText)) + ":", -1);
  for (size_t n = 1; n <= plan_.positionTexts.size(); ++n)
    choice_->Append(plan_.positionTexts[n - 1], reinterpret_cast<void*>(static_cast<intptr_t>(n)));
  std::vector<SettingsBase*> rows = {x_,
                                     y_,
                                     z_,
                                     choice_,
                                     NewDialogButton(list_, wxID_OK, Translate(kOkText)),
                                     NewDialogButton(list_, wxID_CANCEL, Translate(kCancelText))};
  list_->SetRows(rows, kOkRowIndex);
  FitListToRows(list_);

  // Centred within their full-width boxes.
  stationText_ = new wxStaticText(this, kStationTextId, wxEmptyString, wxDefaultPosition,
                                  wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
  extentText_ = new wxStaticText(this, kExtentTextId, wxEmptyString, wxDefaultPosition,
                                 wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(kSpacer, kSpacer);
  sizer->Add(stationText_, 0, wxEXPAND, 0);
  sizer->Add(extentText_, 0, wxEXPAND, 0);
  sizer->Add(kSpacer, kSpacer);
  sizer->Add(list_, 1, wxEXPAND | wxALL, kListBorder);
  SetSizer(sizer);
  sizer->SetSizeHints(this);
}

NumericSetting* NewStationDlg::GetRow(int id) const {
  switch (id) {
    case kXId:
      return x_;
    case kYId:
      return y_;
    case kZId:
      return z_;
    default:
      return nullptr;
  }
}

GridPoint NewStationDlg::SpreadOffset(int position) const {
  // As the spread answers: its first position for any number up to 1, the origin beyond
  // its positions or without any.
  const std::vector<GridPoint>& offsets = plan_.positionOffsets;
  if (offsets.empty() || static_cast<size_t>(std::max(position, 1)) > offsets.size())
    return GridPoint();
  return offsets[static_cast<size_t>(std::max(position, 1)) - 1];
}

void NewStationDlg::WriteCoordinates(const GridPoint& point) {
  x_->SetDouble(point.x);
  y_->SetDouble(point.y);
  z_->SetDouble(point.z);
}

bool NewStationDlg::TransferDataToWindow() {
  int proposal = proposal_;
  const int count = static_cast<int>(choice_->GetCount());
  if (proposal > count) proposal = count;
  choice_->SetValue(proposal, 0);
  station_ = SumOfPoints(lastStation_, SpreadOffset(proposal));
  spreadPosition_ = proposal;
  WriteCoordinates(station_);
  UpdateInfo();
  return true;
}

bool NewStationDlg::TransferDataFromWindow() {
  spreadPosition_ = choice_->GetValue();
  station_.x = x_->GetDouble();
  station_.y = y_->GetDouble();
  station_.z = z_->GetDouble();
  return true;
}

void NewStationDlg::UpdateInfo() {
  const int chosen = choice_->GetValue();
  if (chosen > 0 && chosen != spreadPosition_ && spreadPosition_ != -1) {
    spreadPosition_ = chosen;
    station_ = SumOfPoints(lastStation_, SpreadOffset(chosen));
    WriteCoordinates(station_);
  }
  const GridPoint at(x_->GetDouble(), y_->GetDouble(), z_->GetDouble(), station_.remote);
  const GridPoint from = SumOfPoints(plan_.extentMin, at);
  const GridPoint to = SumOfPoints(plan_.extentMax, at);
  InstrumentSession& session = GetSession();
  wxString station;
  station << " Station at: " << PositionToText(at)
          << " (Meters: " << PositionToText(session.LoadedTaskGridToWorld(at)) << ")";
  wxString extent;
  extent << " Spread extent: " << PositionToText(from) << " to " << PositionToText(to)
         << " (Meters: " << PositionToText(session.LoadedTaskGridToWorld(from)) << " to "
         << PositionToText(session.LoadedTaskGridToWorld(to)) << ")";
  // Wrapped to the screen: far-off stations make long numbers.
  const int width = MaxDialogSize().GetWidth() - 2 * kSpacer;
  station = WrapText(this, station, width);
  extent = WrapText(this, extent, width);
  bool changed = false;
  if (stationText_->GetLabel() != station) {
    stationText_->SetLabel(station);
    changed = true;
  }
  if (extentText_->GetLabel() != extent) {
    extentText_->SetLabel(extent);
    changed = true;
  }
  if (changed) Layout();
}

void NewStationDlg::OnUpdateInfo(wxUpdateUIEvent&) { UpdateInfo(); }

void NewStationDlg::OnF10Key() { AcceptIfValid(wxID_OK); }

void ProgressPage::CreateNewStation(ProgressList* list) {
  // The dialog waits on the operator holding no lock. Meanwhile the instrument is marked as
  // the operator's, so no command changes the loaded task whose spread the dialog shows; the
  // station is added only to the task that was loaded, at the station it was on, when the
  // dialog opened.
  OperatorDialogScope operatorDialog;
  const std::optional<InstrumentSession::NewStationPlan> plan = GetSession().PlanNewStation();
  if (!plan) return;
  auto dialog = std::make_unique<NewStationDlg>(list, *plan);
  if (dialog->ShowModal() == wxID_OK) {
    if (GetSession().IsPlannedTaskLoaded(*plan)) {
      SyncProgress progress(kSyncTitle, kSyncMessage, list);
      GetSession().AddPlannedStation(*plan, dialog->GetSpreadPosition(),
                                     dialog->GetStationPosition());
    }
    list->Refresh();
  }
  dialog.reset();
  list->SetFocus();
}
