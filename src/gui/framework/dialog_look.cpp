// Look and layout shared by the keypad dialogs (see dialog_look.h).
#include "gui/framework/dialog_look.h"

#include <wx/artprov.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/tokenzr.h>

#include <algorithm>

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
constexpr int kLabelSlack = 2;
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

wxSize MaxDialogSize() { return wxGetClientDisplayRect().GetSize(); }

namespace {
// Appends the word to the lines, breaking it where it is wider than `width` on its own.
void AddLongWord(const wxWindow* window, const wxString& word, int width, wxString& lines,
                 wxString& line) {
  for (const wxUniChar c : word) {
    const wxString longer = line + c;
    if (!line.empty() && window->GetTextExtent(longer).GetWidth() > width) {
      lines += line + "\n";
      line = c;
    } else {
      line = longer;
    }
  }
}
}  // namespace

wxString WrapText(const wxWindow* window, const wxString& text, int maxWidth) {
  // A label comes out a pixel or two wider than the text's measured extent.
  const int width = maxWidth - kLabelSlack;
  wxString wrapped;
  wxStringTokenizer paragraphs(text, "\n", wxTOKEN_RET_EMPTY_ALL);
  bool first = true;
  while (paragraphs.HasMoreTokens()) {
    if (!first) wrapped += "\n";
    first = false;
    wxString lines;
    wxString line;
    bool lineStarted = false;
    // Blanks are kept as they stand (two blanks stay two), only a break replaces one.
    wxStringTokenizer words(paragraphs.GetNextToken(), " ", wxTOKEN_RET_EMPTY_ALL);
    while (words.HasMoreTokens()) {
      const wxString word = words.GetNextToken();
      const wxString longer = lineStarted ? line + " " + word : word;
      if (window->GetTextExtent(longer).GetWidth() <= width) {
        line = longer;
      } else {
        if (lineStarted) lines += line + "\n";
        line.clear();
        AddLongWord(window, word, width, lines, line);
      }
      lineStarted = true;
    }
    wrapped += lines + line;
  }
  return wrapped;
}

int MessageWidth(int dialogWidth, int style) {
  int used = kOuterMargin + kMessageBorder;
  if (const char* sign = SignArtIdForStyle(style)) {
    const wxBitmap bitmap = wxArtProvider::GetBitmap(sign, wxART_OTHER);
    used += (bitmap.IsOk() ? bitmap.GetWidth() : 0) + kOuterMargin;
  }
  return std::max(dialogWidth - used, 1);
}

namespace {
void CutToScreen(wxDialog* dialog) {
  const wxRect screen = wxGetClientDisplayRect();
  const wxSize least = dialog->GetMinSize();
  if (least.x > screen.width || least.y > screen.height) {
    dialog->SetMinSize(wxSize(std::min(least.x, screen.width), std::min(least.y, screen.height)));
  }
  const wxSize size = dialog->GetSize();
  if (size.x > screen.width || size.y > screen.height) {
    dialog->SetSize(std::min(size.x, screen.width), std::min(size.y, screen.height));
    dialog->Layout();
  }
  if (!screen.Contains(dialog->GetRect())) dialog->CentreOnScreen(wxBOTH);
}
}  // namespace

void FitDialogToScreen(wxDialog* dialog) {
  CutToScreen(dialog);
  // The toolkit measures some texts again once the window exists, so a dialog may still grow
  // when it is shown; it is kept on the screen then too.
  dialog->Bind(wxEVT_SIZE, [dialog](wxSizeEvent& event) {
    event.Skip();
    CutToScreen(dialog);
  });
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

void FitListToRows(SettingsList* list, int maxHeight) {
  const int rowsHeight = list->GetSizer()->CalcMin().GetHeight();
  list->SetMinSize(wxSize(list->GetMinSize().GetWidth(), std::min(rowsHeight, maxHeight)));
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

int EscapeAnswer(const wxDialog* dialog) {
  const int escape = dialog->GetEscapeId();
  return escape == wxID_ANY || escape == wxID_NONE ? wxID_CANCEL : escape;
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
  // Proportion 0: a box sizer gives all its stretching items the same least share, so rows
  // that stretched too would make the dialog as high as twice the message.
  inner->Add(list, 0, wxEXPAND | wxRIGHT, kMessageBorder);
  inner->Add(kInnerMargin, kInnerMargin);
  const int room = MaxDialogSize().y - 2 * kInnerMargin - list->GetMinSize().y;
  const wxSize wanted = message->GetEffectiveMinSize();
  if (wanted.y > room) message->SetMinSize(wxSize(wanted.x, std::max(room, 0)));
  outer->Add(inner, 1, wxEXPAND);
  dialog->SetSizer(outer);
  outer->SetSizeHints(dialog);
  if (size.GetWidth() != -1) dialog->SetSize(size.GetWidth(), dialog->GetSize().GetHeight());
  dialog->Centre(wxBOTH);
  FitDialogToScreen(dialog);
}

int MessageDialogEscapeAnswer(int style) {
  const bool noWithoutCancel = (style & wxNO) != 0 && (style & wxCANCEL) == 0;
  return noWithoutCancel ? wxID_NO : wxID_CANCEL;
}

void MessageDialogKey(wxDialog* dialog, int style, wxKeyEvent& event) {
  if (IsCancelKey(event)) {
    dialog->EndModal(MessageDialogEscapeAnswer(style));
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
