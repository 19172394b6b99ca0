// What the keypad dialogs have in common: the look ("DejaVu" bold on white), the sign chosen
// by the message-box style bits, the button rows and their list, the layout of a message
// dialog (sign, message, rows), texts wrapped to a width and the screen as every dialog's
// limit. GUI thread only.
#pragma once

#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/string.h>

#include <vector>

#include "gui/framework/settings_list.h"

class KeypadDialog;

// The dialogs' text font and a white background.
void ApplyDialogLook(wxWindow* window);

// Art id of the sign for the style (first of the exclamation, question and error bits); null
// when the style asks for none.
const char* SignArtIdForStyle(int style);

// The largest size of a dialog: the screen's (its part that windows may use).
wxSize MaxDialogSize();
// The text with line breaks put in so that no line is wider than `width` pixels in the
// window's font: at blanks, and inside a word that alone is wider than that (a long path).
// The text's own line breaks stay.
wxString WrapText(const wxWindow* window, const wxString& text, int width);
// The width that a message dialog `dialogWidth` pixels wide leaves for its message, with the
// margins and the sign of the style.
int MessageWidth(int dialogWidth, int style);
// The rows' list of the dialogs (32-pixel rows, value width 170, no margins, 4-pixel gaps),
// still without rows. The rows are made on the list itself, so that they share its state (a
// row made elsewhere and moved into a disabled list would keep its own look).
SettingsList* NewDialogButtonList(wxWindow* parent, int id);
// A wide, centred button row with its own width, as every dialog shows its answers.
SettingButton* NewDialogButton(SettingsList* list, int id, const wxString& label);
// Hands the rows to the list with the row `selected` (none for -1) selected, and makes their
// height the list's least height.
void SetDialogRows(SettingsList* list, std::vector<SettingsBase*>& rows, int selected = 0);

// A scrolled list asks its sizer for no height of its own; a dialog that is to fit its rows
// makes their height the list's least height, up to `maxHeight` (beyond it the rows scroll).
void FitListToRows(SettingsList* list, int maxHeight = MaxDialogSize().y);

// Lays out a message dialog: a 12-pixel margin, the sign of the style (when it has one) and
// another margin beside a column of the message (added with `messageFlags`, proportion 1,
// border 12), the rows' list and 6-pixel margins; the sizer fits the dialog, a width other
// than -1 in `size` is applied and the dialog is centred. The rows take their own height only
// (the message gets what is left), and a message too high for the screen is cut to what the
// screen leaves beside the rows, which stay in view.
void LayOutMessageDialog(wxDialog* dialog, int style, wxWindow* message, int messageFlags,
                         SettingsList* list, const wxSize& size);

// The key and button rules of the message and question dialogs: Escape answers 5101 when
// the style offers Cancel or no No, else 5104; F10 answers Yes, else OK, once the dialog
// validates; a row of Yes, No, OK or Cancel ends the dialog with its id.
int MessageDialogEscapeAnswer(int style);
// The answer of F10 for the style: Yes, else OK, else none (0).
int MessageDialogF10Answer(int style);
void MessageDialogButton(KeypadDialog* dialog, wxCommandEvent& event);
