// Option menu, name editor and the by-id helpers (see opt_menu.h).
#include "gui/framework/opt_menu.h"

#include <wx/sizer.h>

#include "core/translation.h"
#include "gui/framework/dialog_look.h"
#include "gui/framework/settings_list.h"

namespace {
// Row lists of the two dialogs, in pixels.
constexpr int kRowHeight = 32;
constexpr int kRowMargin = 10;
constexpr int kMenuBorder = 12;
constexpr int kMenuSpacer = 6;
constexpr int kEditorValueWidth = 170;
constexpr int kEditorBorder = 4;
constexpr int kEditorWidth = 560;

// Window ids of the name editor's row and list.
constexpr int kNameRowId = 0;
constexpr int kEditorListId = 1;

constexpr int kOkText = 78;
constexpr int kCancelText = 79;
}  // namespace

// ---------------------------------------------------------------------------------------
// OptMenu

OptMenu::OptMenu(wxWindow* owner, const wxString& title)
    : KeypadDialog(owner, title, wxDefaultPosition, wxDefaultSize, wxCAPTION), owner_(owner) {
  // The rows made on the list later take the dialog's look (its font) from the list.
  list_ = new SettingsList(this, wxID_ANY, kRowHeight, -1, kRowMargin, kRowMargin, 0);
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(kMenuSpacer, kMenuSpacer);
  box->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, kMenuBorder);
  box->Add(kMenuSpacer, kMenuSpacer);
  SetSizer(box);
  Bind(wxEVT_BUTTON, &OptMenu::OnButton, this);
}

OptMenu::~OptMenu() = default;

void OptMenu::AddItem(int id, const wxString& label) {
  items_.push_back(new SettingButton(list_, id, label, -1, false, false));
}

int OptMenu::ShowMenu() {
  if (items_.empty()) return wxID_CANCEL;
  std::vector<SettingsBase*> rows(items_.begin(), items_.end());
  // Row 0 is selected unless it is greyed out: a disabled row cannot take the highlight, so
  // the first command that can takes it (none when every command is disabled).
  int selected = -1;
  for (size_t i = 0; i < items_.size() && selected < 0; ++i) {
    if (items_[i]->IsThisEnabled()) selected = static_cast<int>(i);
  }
  list_->SetRows(rows, selected);
  // Beyond the screen's height the rows scroll.
  FitListToRows(list_, MaxDialogSize().GetHeight() - 2 * kMenuSpacer);
  Layout();
  GetSizer()->SetSizeHints(this);
  return ShowModal();
}

bool OptMenu::OnOwnKey(wxKeyEvent& event) {
  if (event.GetKeyCode() != WXK_F11) return false;
  // The first F11 is the key press that opened the menu; every later one closes it.
  if (swallowF11_) {
    swallowF11_ = false;
  } else {
    Leave(wxID_CANCEL);
  }
  return true;
}

void OptMenu::OnF10Key() { Leave(wxID_CANCEL); }

void OptMenu::OnButton(wxCommandEvent& event) {
  // A menu command, not the row's button event: the owner's menu handlers expect that type.
  if (owner_ != nullptr) {
    wxCommandEvent command(wxEVT_MENU, event.GetId());
    owner_->GetEventHandler()->AddPendingEvent(command);
  }
  Leave(event.GetId());
}

// ---------------------------------------------------------------------------------------
// EditTextDialog

EditTextDialog::EditTextDialog(wxWindow* parent, const wxString& caption)
    : KeypadDialog(parent, caption, wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* list = new SettingsList(this, kEditorListId, kRowHeight, kEditorValueWidth, kRowMargin,
                                kRowMargin, 0);
  std::vector<SettingsBase*> rows = {
      new TextSetting(list, kNameRowId, "Name:", -1),
      new SettingButton(list, wxID_OK, Translate(kOkText), -1, false, true),
      new SettingButton(list, wxID_CANCEL, Translate(kCancelText), -1, false, true)};
  SetAffirmativeId(wxID_OK);
  SetEscapeId(wxID_CANCEL);
  list->SetRows(rows, 0);
  FitListToRows(list);
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(list, 1, wxEXPAND | wxALL, kEditorBorder);
  SetSizer(box);
  box->SetSizeHints(this);
  SetSize(kEditorWidth, GetSize().GetHeight());
  Centre(wxBOTH);
}

namespace {
TextSetting* NameRow(wxWindow* dialog) {
  return dynamic_cast<TextSetting*>(dialog->FindWindow(kNameRowId));
}
}  // namespace

bool EditTextDialog::TransferDataToWindow() {
  if (TextSetting* row = NameRow(this)) row->SetValue(text_);
  return true;
}

bool EditTextDialog::TransferDataFromWindow() {
  if (TextSetting* row = NameRow(this)) text_ = row->GetValue();
  return true;
}

// ---------------------------------------------------------------------------------------
// By-id helpers

wxWindow* GetChildById(wxWindow* window, int id) {
  return window != nullptr ? window->FindWindow(id) : nullptr;
}

void EnableWindowById(wxWindow* window, int id, bool enable) {
  if (wxWindow* child = GetChildById(window, id)) child->Enable(enable);
}

bool IsWindowEnabledById(wxWindow* window, int id) {
  wxWindow* child = GetChildById(window, id);
  return child != nullptr && child->IsEnabled();
}

wxString GetLabelById(wxWindow* window, int id) {
  wxWindow* child = GetChildById(window, id);
  return child != nullptr ? child->GetLabel() : wxString();
}

void SetLabelById(wxWindow* window, int id, const wxString& label) {
  if (wxWindow* child = GetChildById(window, id)) child->SetLabel(label);
}
