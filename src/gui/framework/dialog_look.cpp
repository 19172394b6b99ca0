// Look and layout shared by the keypad dialogs (see dialog_look.h).
#include "gui/framework/dialog_look.h"

#include <wx/artprov.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/tokenzr.h>

#include <algorithm>

#include "gui/framework/fonts.h"
#include "gui/framework/keypad_dialog.h"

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

// The order of the tests decides: in wxWidgets wxICON_WARNING is wxICON_EXCLAMATION and
// wxICON_ERROR is wxICON_HAND, so a warning gets the white sign and an error the yellow one.
const char* SignArtIdForStyle(int style) {
  if (style & wxICON_EXCLAMATION) return "zulART_MISC_DIALOG_SIGN_WARNING_WHITE";
  if (style & wxICON_QUESTION) return "zulART_MISC_DIALOG_SIGN_QUESTION";
  if (style & wxICON_HAND) return "zulART_MISC_DIALOG_SIGN_WARNING_YELLOW";
  return nullptr;
}

// The client display area leaves out the parts reserved by the desktop, such as panels.
wxSize MaxDialogSize() { return wxGetClientDisplayRect().GetSize(); }

namespace {
// Appends the word to the lines, breaking it where it is wider than `width` on its own.
void AddLongWord(const wxWindow* window, const wxString& word, int width, wxString& lines,
                 wxString& line) {
  // Characters are added one at a time; a character moves to a new line only when the line already
  // holds something, so a character wider than `width` still gets a line of its own and the loop
  // always ends. The last piece stays in `line` for the next word.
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
  // Empty tokens are kept, so "a\n\nb" keeps its empty line.
  wxStringTokenizer paragraphs(text, "\n", wxTOKEN_RET_EMPTY_ALL);
  bool first = true;
  while (paragraphs.HasMoreTokens()) {
    if (!first) wrapped += "\n";
    first = false;
    wxString lines;
    wxString line;
    // Kept apart from line.empty(): an empty word from two blanks in a row starts the line too, so
    // the next word still gets its blank.
    bool lineStarted = false;
    // Blanks are kept as they stand (two blanks stay two), only a break replaces one.
    wxStringTokenizer words(paragraphs.GetNextToken(), " ", wxTOKEN_RET_EMPTY_ALL);
    while (words.HasMoreTokens()) {
      const wxString word = words.GetNextToken();
      const wxString longer = lineStarted ? line + " " + word : word;
      if (window->GetTextExtent(longer).GetWidth() <= width) {
        line = longer;
      } else {
        // The finished line is flushed and the word starts the next line; AddLongWord takes it
        // whole when it fits and breaks it only when it alone is too wide.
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
  // The left margin plus the message's right border; a sign adds its width and one more margin.
  // For example a 300-pixel dialog with a 48-pixel sign leaves 300 - (12 + 12 + 48 + 12) = 216.
  int used = kOuterMargin + kMessageBorder;
  if (const char* sign = SignArtIdForStyle(style)) {
    const wxBitmap bitmap = wxArtProvider::GetBitmap(sign, wxART_OTHER);
    used += (bitmap.IsOk() ? bitmap.GetWidth() : 0) + kOuterMargin;
  }
  // At least 1, so a very narrow dialog still gives the wrapping a positive width.
  return std::max(dialogWidth - used, 1);
}

SettingsList* NewDialogButtonList(wxWindow* parent, int id) {
  return new SettingsList(parent, id, kRowHeight, kRowValueWidth, 0, 0, kRowGap);
}

SettingButton* NewDialogButton(SettingsList* list, int id, const wxString& label) {
  return new SettingButton(list, id, label, -1, true, true);
}

void SetDialogRows(SettingsList* list, std::vector<SettingsBase*>& rows, int selected) {
  list->SetRows(rows, selected);
  // Fitting must follow SetRows, since the sizer's least height comes from the rows it now holds.
  FitListToRows(list);
}

void FitListToRows(SettingsList* list, int maxHeight) {
  // Only the height changes; the list keeps the least width it had.
  const int rowsHeight = list->GetSizer()->CalcMin().GetHeight();
  list->SetMinSize(wxSize(list->GetMinSize().GetWidth(), std::min(rowsHeight, maxHeight)));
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
  // What the screen leaves for the message: for a 600-pixel screen and a 200-pixel list, 600 - 12
  // - 200 = 388, so a message wanting 500 is cut to 388; a list taller than the screen gives 0.
  const int room = MaxDialogSize().y - 2 * kInnerMargin - list->GetMinSize().y;
  const wxSize wanted = message->GetEffectiveMinSize();
  if (wanted.y > room) message->SetMinSize(wxSize(wanted.x, std::max(room, 0)));
  outer->Add(inner, 1, wxEXPAND);
  dialog->SetSizer(outer);
  // Sets the dialog's least size from the sizer and fits the dialog to it.
  outer->SetSizeHints(dialog);
  // Only the width is taken from `size`; the height stays the one the sizer fitted.
  if (size.GetWidth() != -1) dialog->SetSize(size.GetWidth(), dialog->GetSize().GetHeight());
  dialog->Centre(wxBOTH);
}

int MessageDialogEscapeAnswer(int style) {
  // For example wxYES_NO gives No, wxYES_NO with wxCANCEL gives Cancel, and a plain wxOK gives
  // Cancel.
  const bool noWithoutCancel = (style & wxNO) != 0 && (style & wxCANCEL) == 0;
  return noWithoutCancel ? wxID_NO : wxID_CANCEL;
}

int MessageDialogF10Answer(int style) {
  // Yes wins over OK; 0 tells the caller that F10 does nothing for this style.
  if (style & wxYES) return wxID_YES;
  if (style & wxOK) return wxID_OK;
  return 0;
}

void MessageDialogButton(KeypadDialog* dialog, wxCommandEvent& event) {
  switch (event.GetId()) {
    case wxID_OK:
    case wxID_CANCEL:
    case wxID_YES:
    case wxID_NO:
      dialog->Leave(event.GetId());
      return;
    // Other ids are skipped so that later handlers still see them.
    default:
      event.Skip();
  }
}
