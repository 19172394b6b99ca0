// Look and layout shared by the keypad dialogs (see dialog_look.h).
#include "gui/framework/dialog_look.h"

#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "gui/framework/fonts.h"

namespace {
// Pixel sizes of the message dialogs' layout.
constexpr int kOuterMargin = 12;
constexpr int kInnerMargin = 6;
constexpr int kSignTopBorder = 6;
constexpr int kMessageBorder = 12;
constexpr int kRowHeight = 32;
constexpr int kRowValueWidth = 170;
constexpr int kRowGap = 4;
}  // namespace

void ApplyDialogLook(wxWindow* window) {
  window->SetFont(GuiFont(kTextFontPx));
  window->SetBackgroundColour(wxColour(255, 255, 255));
}

const char* SignArtIdForStyle(int style) {
  if (style & wxICON_EXCLAMATION) return "zulART_MISC_DIALOG_SIGN_WARNING_WHITE";
  if (style & wxICON_QUESTION) return "zulART_MISC_DIALOG_SIGN_QUESTION";
  if (style & wxICON_HAND) return "zulART_MISC_DIALOG_SIGN_WARNING_YELLOW";
  return nullptr;
}

SettingsList* NewDialogButtonList(wxWindow* parent, int id) {
  return new SettingsList(parent, id, kRowHeight, kRowValueWidth, 0, 0, kRowGap);
}

SettingButton* NewDialogButton(SettingsList* list, int id, const wxString& label) {
  return new SettingButton(list, id, label, -1, true, true);
}

void SetDialogRows(SettingsList* list, std::vector<SettingsBase*>& rows, int selected) {
  list->SetRows(rows, selected);
  FitListToRows(list);
}

void FitListToRows(SettingsList* list) {
  list->SetMinSize(wxSize(list->GetMinSize().GetWidth(), list->GetSizer()->CalcMin().GetHeight()));
}

void TakeFocusWhenShown(wxDialog* dialog) {
  dialog->Bind(wxEVT_SHOW, [dialog](wxShowEvent& event) {
    event.Skip();
    if (event.IsShown()) {
      wxWindow* wanted = wxWindow::FindFocus();
      dialog->Raise();
      if (wanted != nullptr && wanted != dialog && wxGetTopLevelParent(wanted) == dialog) {
        wanted->SetFocus();
      } else {
        dialog->SetFocus();
      }
      return;
    }
    wxWindow* owner =
        dialog->GetParent() != nullptr ? wxGetTopLevelParent(dialog->GetParent()) : nullptr;
    if (owner != nullptr && owner->IsShown()) owner->Raise();
  });
}

bool IsCancelKey(const wxKeyEvent& event) {
  return event.GetKeyCode() == WXK_ESCAPE || event.GetKeyCode() == WXK_CANCEL;
}

void LayOutMessageDialog(wxDialog* dialog, int style, wxWindow* message, int messageFlags,
                         SettingsList* list, const wxSize& size) {
  auto* outer = new wxBoxSizer(wxHORIZONTAL);
  outer->Add(kOuterMargin, kOuterMargin);
  if (const char* sign = SignArtIdForStyle(style)) {
    auto* bitmap =
        new wxStaticBitmap(dialog, wxID_ANY, wxArtProvider::GetBitmap(sign, wxART_OTHER));
    outer->Add(bitmap, 0, wxTOP, kSignTopBorder);
    outer->Add(kOuterMargin, kOuterMargin);
  }
  auto* inner = new wxBoxSizer(wxVERTICAL);
  inner->Add(kInnerMargin, kInnerMargin);
  inner->Add(message, 1, messageFlags, kMessageBorder);
  inner->Add(list, 1, wxEXPAND | wxRIGHT, kMessageBorder);
  inner->Add(kInnerMargin, kInnerMargin);
  outer->Add(inner, 1, wxEXPAND);
  dialog->SetSizer(outer);
  outer->SetSizeHints(dialog);
  if (size.GetWidth() != -1) dialog->SetSize(size.GetWidth(), dialog->GetSize().GetHeight());
  dialog->Centre(wxBOTH);
}

void MessageDialogKey(wxDialog* dialog, int style, wxKeyEvent& event) {
  if (IsCancelKey(event)) {
    const bool noWithoutCancel = (style & wxNO) != 0 && (style & wxCANCEL) == 0;
    dialog->EndModal(noWithoutCancel ? wxID_NO : wxID_CANCEL);
  } else if (event.GetKeyCode() == WXK_F10) {
    if (!dialog->Validate() || !dialog->TransferDataFromWindow()) return;
    if (style & wxYES) {
      dialog->EndModal(wxID_YES);
    } else if (style & wxOK) {
      dialog->EndModal(wxID_OK);
    }
  } else {
    event.Skip();
  }
}

void MessageDialogButton(wxDialog* dialog, wxCommandEvent& event) {
  switch (event.GetId()) {
    case wxID_OK:
    case wxID_CANCEL:
    case wxID_YES:
    case wxID_NO:
      dialog->EndModal(event.GetId());
      return;
    default:
      event.Skip();
  }
}
