// The on-screen keyboard: a modal dialog of key buttons above a text box of its own, for
// typing into a text field with the keypad. Every key press is copied into the target field
// at once, so closing (OK or Done!) keeps what was typed; there is no cancel.
#pragma once

#include <wx/button.h>
#include <wx/textctrl.h>

#include "gui/framework/keypad_dialog.h"

// Ids of the keys; the same id means the same action in both layouts.
enum VirtualKeyId {
  kKeyboardTextBoxId = 9086,
  kKeyDigit0Id = 9087,  // to 9096 for "9"
  kKeyBackspaceId = 9097,
  kKeyLetterAId = 9098,  // to 9123 for "Z"
  kKeySpaceId = 9124,
  kKeyMinusId = 9125,
  kKeyDecimalId = 9126,
  kKeyExclamationId = 9127,
  kKeySignId = 9128,
  kKeyClearId = 9129,
  kKeyAffirmativeId = 9130,
};

class VirtualKeyboard : public KeypadDialog {
 public:
  // Builds the numeric layout (digits, separator, sign, clear, OK) or the letter layout
  // (digits, capitals, "-", ".", "!", space, backspace, Done!), shows it modally and returns
  // when it has closed. target may be null: the keys then change only the keyboard's box.
  VirtualKeyboard(wxWindow* parent, wxTextCtrl* target, bool numeric);

  bool IsNumeric() const { return numeric_; }

 private:
  void OnButton(wxCommandEvent& event);
  void AddKey(class wxGridBagSizer* grid, int id, const wxString& label, int row, int column,
              int rowSpan = 1, int columnSpan = 1);

  wxTextCtrl* target_;
  wxTextCtrl* textBox_ = nullptr;
  bool numeric_;
  wxString decimalSeparator_;
  wxSize keySize_;
};

// A key: shown yellow while it has the focus, in its own colour otherwise.
class KeyButton : public wxButton {
 public:
  KeyButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos,
            const wxSize& size);

 private:
  void OnSetFocus(wxFocusEvent& event);
  void OnKillFocus(wxFocusEvent& event);

  wxColour normalColour_;
};
