// Create-task dialog (see task_dialog.h).
#include "gui/pages/task_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <vector>

#include "core/translation.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/dialog_look.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/settings_list.h"
#include "layout/protocol_index.h"
#include "store/task.h"

namespace {

// Text ids for Translate and TranslateFormat.
constexpr int kTitleText = 73;
constexpr int kSpreadText = 144;
constexpr int kProtocolText = 145;
constexpr int kSpacingText = 71;
constexpr int kOkText = 78;
constexpr int kCancelText = 79;
// Pixel sizes for the settings rows, the borders and the dialog's width.
constexpr int kRowHeight = 32;
constexpr int kLabelWidth = 170;
constexpr int kRowMargin = 10;
constexpr int kBorder = 4;
constexpr int kDialogWidth = 560;
constexpr int kProgressMaximum = 100;
constexpr int kRefusalBorder = 10;
const wxColour kRefusalColour(192, 0, 0);

// Axis names for the spacing rows, indexed by the row id minus kTaskDialogSpacingXRow.
const char* const kAxes[] = {"X", "Y", "Z"};

// The spacing of an axis as the operator reads it, and its row's label.
wxString SpacingName(const char* axis) {
  // Used both as the row label (with a colon) and inside the refusal message, so the two read
  // alike.
  return TranslateFormat(kSpacingText, "dimension", axis) + " [m]";
}
wxString SpacingLabel(const char* axis) { return SpacingName(axis) + ":"; }

}  // namespace

// The rows are built here, so they exist before wxWidgets calls TransferDataToWindow as the dialog
// is shown.
TaskDialog::TaskDialog(wxWindow* parent, Project* /*project*/, Task* task)
    : KeypadDialog(parent, Translate(kTitleText), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      task_(task) {
  Build();
}

// Normally null, since Build deletes the progress dialog as soon as the reload returns.
TaskDialog::~TaskDialog() { delete progress_; }

void TaskDialog::Build() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // The protocol and spread index is reloaded only when it is outdated. The callback pulses a
  // parentless progress dialog, which is deleted and reset right after spdb_reload, so the
  // destructor does not delete it again.
  if (spdb_is_outdated()) {
    progress_ = new ZulProgressDialog("Create task", "Reading protocol and spread files",
                                      kProgressMaximum, nullptr, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    if (progress_->IsShown()) progress_->Pulse(wxEmptyString);
    ZulProgressDialog* progress = progress_;
    spdb_reload([progress] { progress->Pulse(); });
    delete progress_;
    progress_ = nullptr;
  }
  auto* list =
      new SettingsList(this, kTaskDialogListId, kRowHeight, kLabelWidth, kRowMargin, kRowMargin, 0);
  auto* spread =
      new ChoiceSetting(list, kTaskDialogSpreadRow, wxString(Translate(kSpreadText)) + ":", -1);
  std::vector<SpdbPick> spreads;
  spdb_list_spreads(spreads);
  // Each pick's id is stored as the item's client data through an intptr_t cast.
  for (const SpdbPick& pick : spreads)
    spread->Append(TranslateText(pick.name),
                   reinterpret_cast<void*>(static_cast<intptr_t>(pick.id)));
  auto* protocol =
      new ChoiceSetting(list, kTaskDialogProtocolRow, wxString(Translate(kProtocolText)) + ":", -1);
  // The handler ignores its event and is called once here, so the protocol row is filled before
  // the rows are laid out.
  Bind(wxEVT_CHOICE, &TaskDialog::OnSpreadChanged, this, kTaskDialogSpreadRow);
  wxCommandEvent none;
  OnSpreadChanged(none);
  std::vector<SettingsBase*> rows = {
      spread,
      protocol,
      new NumericSetting(list, kTaskDialogSpacingXRow, SpacingLabel(kAxes[0]), -1),
      new NumericSetting(list, kTaskDialogSpacingYRow, SpacingLabel(kAxes[1]), -1),
      new NumericSetting(list, kTaskDialogSpacingZRow, SpacingLabel(kAxes[2]), -1),
      new SettingButton(list, wxID_OK, Translate(kOkText), -1, false, true),
      new SettingButton(list, wxID_CANCEL, Translate(kCancelText), -1, false, true)};
  // Enter and Escape map to the OK and Cancel buttons' ids.
  SetAffirmativeId(wxID_OK);
  SetEscapeId(wxID_CANCEL);
  list->SetRows(rows, 0);
  FitListToRows(list);
  sizer->Add(list, 1, wxEXPAND | wxALL, kBorder);
  // Empty until a value is refused; its line is kept, so the dialog does not change size then.
  auto* refusal = new wxStaticText(this, kTaskDialogRefusalId, " ", wxDefaultPosition,
                                   wxDefaultSize, wxST_NO_AUTORESIZE);
  refusal->SetForegroundColour(kRefusalColour);
  sizer->Add(refusal, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kRefusalBorder);
  SetSizer(sizer);
  // Fit to the content, keep that as the minimum size, then fix the width at kDialogWidth while
  // keeping the fitted height.
  Fit();
  sizer->SetSizeHints(this);
  SetSize(kDialogWidth, GetSize().GetHeight());
  Centre(wxBOTH);
}

void TaskDialog::OnSpreadChanged(wxCommandEvent&) {
  auto* spread = dynamic_cast<ChoiceSetting*>(FindWindow(kTaskDialogSpreadRow));
  auto* protocol = dynamic_cast<ChoiceSetting*>(FindWindow(kTaskDialogProtocolRow));
  // Both rows are needed; this also guards a call made before the rows exist.
  if (spread == nullptr || protocol == nullptr) return;
  protocol->Clear();
  std::vector<SpdbPick> picks;
  spdb_list_protocols(spread->GetValue(), picks);
  for (const SpdbPick& pick : picks)
    protocol->Append(TranslateText(pick.name),
                     reinterpret_cast<void*>(static_cast<intptr_t>(pick.id)));
  // Selects the first protocol when the spread has any; otherwise the row stays empty.
  if (!protocol->IsEmpty()) protocol->SetSelection(0);
}

bool TaskDialog::TransferDataToWindow() {
  // Selecting the spread refills the protocol row (its choice event). A spread the index does
  // not know leaves the first spread, which OK then uses: it is shown as chosen.
  if (auto* spread = dynamic_cast<ChoiceSetting*>(FindWindow(kTaskDialogSpreadRow)))
    spread->SetValue(spdb_find_spread(task_->SpreadFile), 0);
  if (auto* protocol = dynamic_cast<ChoiceSetting*>(FindWindow(kTaskDialogProtocolRow)))
    protocol->SetValue(spdb_find_protocol(task_->ProtocolFile), -1);
  const WorldPoint& spacing = task_->ElectrodeSpacing;
  const double values[] = {spacing.x, spacing.y, spacing.z};
  // The spacing row ids are consecutive (2 to 4), so for example the Y row, 3, reads values[1],
  // spacing.y.
  for (int row = kTaskDialogSpacingXRow; row <= kTaskDialogSpacingZRow; ++row) {
    if (auto* field = dynamic_cast<NumericSetting*>(FindWindow(row)))
      field->SetDouble(values[row - kTaskDialogSpacingXRow]);
  }
  return true;
}

bool TaskDialog::Validate() {
  auto* refusal = dynamic_cast<wxStaticText*>(FindWindow(kTaskDialogRefusalId));
  // Rows are checked in X, Y, Z order and only the first failure is reported.
  for (int row = kTaskDialogSpacingXRow; row <= kTaskDialogSpacingZRow; ++row) {
    auto* field = dynamic_cast<NumericSetting*>(FindWindow(row));
    // No number reads as 0, so it is refused with the rest.
    if (field != nullptr && !(field->GetDouble() > 0)) {
      if (auto* list = dynamic_cast<SettingsList*>(FindWindow(kTaskDialogListId)))
        list->FocusRow(row);
      if (refusal != nullptr) {
        // Wrapped to the client width less both refusal borders; the Layout call then shows the
        // label's new height.
        refusal->SetLabel(WrapText(
            this, SpacingName(kAxes[row - kTaskDialogSpacingXRow]) + " must be greater than 0.",
            GetClientSize().GetWidth() - 2 * kRefusalBorder));
        Layout();
      }
      return false;
    }
  }
  // Reset to a single space rather than emptied, so the line keeps its height.
  if (refusal != nullptr) refusal->SetLabel(" ");
  return true;
}

bool TaskDialog::TransferDataFromWindow() {
  auto* spread = dynamic_cast<ChoiceSetting*>(FindWindow(kTaskDialogSpreadRow));
  auto* protocol = dynamic_cast<ChoiceSetting*>(FindWindow(kTaskDialogProtocolRow));
  // A missing row gives id 0, which is passed on to the file lookups unchanged.
  const int spreadId = spread != nullptr ? spread->GetValue() : 0;
  const int protocolId = protocol != nullptr ? protocol->GetValue() : 0;
  wxString spreadFile;
  spdb_get_spread_file(spreadId, spreadFile);
  task_->SpreadFile = spreadFile;
  wxString protocolFile;
  spdb_get_protocol_file(protocolId, protocolFile);
  task_->ProtocolFile = protocolFile;
  // The task's name becomes the selected protocol's shown text only when a non-empty item is
  // selected; otherwise the old name stays.
  if (protocol != nullptr && protocol->GetSelection() >= 0 &&
      protocol->GetSelection() < static_cast<int>(protocol->GetCount()) &&
      !protocol->GetString(static_cast<unsigned int>(protocol->GetSelection())).empty())
    task_->Name = protocol->GetString(static_cast<unsigned int>(protocol->GetSelection()));
  task_->ArrayCode = spdb_get_protocol_arraycode(protocolId);
  // A spacing row that cannot be found leaves 0 for that axis, since Validate skips rows it cannot
  // find.
  double values[3] = {0, 0, 0};
  for (int row = kTaskDialogSpacingXRow; row <= kTaskDialogSpacingZRow; ++row) {
    if (auto* field = dynamic_cast<NumericSetting*>(FindWindow(row)))
      values[row - kTaskDialogSpacingXRow] = field->GetDouble();
  }
  task_->ElectrodeSpacing = WorldPoint(values[0], values[1], values[2], false);
  // Every accepted task starts at the origin as its base reference.
  task_->BaseReference = WorldPoint(0, 0, 0, false);
  return true;
}

// F10 passes wxID_OK to AcceptIfValid.
void TaskDialog::OnF10Key() { AcceptIfValid(wxID_OK); }
