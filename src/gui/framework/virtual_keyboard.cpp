// The on-screen keyboard (see virtual_keyboard.h).
#include "gui/framework/virtual_keyboard.h"

#include <wx/font.h>
#include <wx/gbsizer.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/valtext.h>

#include <cwchar>

#include "gui/framework/dialog_look.h"
#include "gui/framework/fonts.h"

namespace {
const wxColour kFocusedKeyColour(252, 232, 82, 255);
// The theme's button padding would leave no room for the label in a 30-pixel key (GTK draws
// it empty); the exact-fit style drops that padding. Key sizes stay as given.
constexpr long kKeyButtonStyle = wxBU_EXACTFIT;

constexpr int kNumericKeyPixels = 55;
constexpr int kLetterKeyPixels = 30;
// Replaced by the fitted size once the keys are laid out.
const wxSize kInitialSize(200, 100);
}  // namespace

// ---------------------------------------------------------------------------------------
// KeyButton

KeyButton::KeyButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos,
                     const wxSize& size)
    : wxButton(parent, id, label, pos, size, kKeyButtonStyle, wxDefaultValidator, wxButtonNameStr) {
  normalColour_ = GetBackgroundColour();
  Bind(wxEVT_SET_FOCUS, &KeyButton::OnSetFocus, this);
  Bind(wxEVT_KILL_FOCUS, &KeyButton::OnKillFocus, this);
}

void KeyButton::OnSetFocus(wxFocusEvent& event) {
  SetBackgroundColour(kFocusedKeyColour);
  event.Skip();
}

void KeyButton::OnKillFocus(wxFocusEvent& event) {
  SetBackgroundColour(normalColour_);
  event.Skip();
}

// ---------------------------------------------------------------------------------------
// VirtualKeyboard

VirtualKeyboard::VirtualKeyboard(wxWindow* parent, wxTextCtrl* target, bool numeric)
    : KeypadDialog(parent, "Keyboard Emulator", wxPoint(0, 0), kInitialSize, wxSTAY_ON_TOP),
      target_(target),
      numeric_(numeric),
      decimalSeparator_(wxLocale::GetInfo(wxLOCALE_DECIMAL_POINT, wxLOCALE_CAT_NUMBER)) {
  Bind(wxEVT_BUTTON, &VirtualKeyboard::OnButton, this);
  auto* grid = new wxGridBagSizer(0, 0);
  SetFont(GuiFont(numeric ? kNumericKeyFontPx : kTextFontPx));

  if (numeric) {
    keySize_ = wxSize(kNumericKeyPixels, kNumericKeyPixels);
    const int rows[3][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        const int digit = rows[row][column];
        AddKey(grid, kKeyDigit0Id + digit, wxString::Format("%d", digit), row, column);
      }
      if (row == 0) AddKey(grid, kKeyClearId, "C", 0, 3);
      if (row == 1) AddKey(grid, kKeySignId, "+/-", 1, 3);
      if (row == 2) AddKey(grid, kKeyAffirmativeId, "OK", 2, 3, 2, 1);
    }
    AddKey(grid, kKeyDigit0Id, "0", 3, 0, 1, 2);
    AddKey(grid, kKeyDecimalId, ".", 3, 2);
  } else {
    keySize_ = wxSize(kLetterKeyPixels, kLetterKeyPixels);
    constexpr int kLettersPerRow = 11;
    for (int digit = 0; digit <= 9; ++digit) {
      AddKey(grid, kKeyDigit0Id + digit, wxString::Format("%d", digit), 0, digit);
    }
    AddKey(grid, kKeyBackspaceId, "<-", 0, 10);
    for (int letter = 0; letter < 26; ++letter) {
      const int row = 1 + letter / kLettersPerRow;
      const int column = letter % kLettersPerRow;
      AddKey(grid, kKeyLetterAId + letter, wxString(wxUniChar('A' + letter)), row, column);
    }
    AddKey(grid, kKeyMinusId, "-", 3, 4);
    AddKey(grid, kKeyDecimalId, ".", 3, 5);
    AddKey(grid, kKeyExclamationId, "!", 3, 6);
    AddKey(grid, kKeyAffirmativeId, "Done!", 3, 7, 2, 4);
    AddKey(grid, kKeySpaceId, "space", 4, 0, 1, 7);
  }
  SetAffirmativeId(kKeyAffirmativeId);

  wxString initial = numeric ? "0" : "";
  if (target_ != nullptr) {
    initial = target_->GetValue();
    if (numeric) {
      target_->SelectAll();
    } else {
      target_->SetInsertionPointEnd();
    }
  }
  if (numeric) {
    textBox_ = new wxTextCtrl(this, kKeyboardTextBoxId, initial, wxDefaultPosition, wxDefaultSize,
                              wxTE_CENTRE, wxTextValidator(wxFILTER_NUMERIC));
    // The first key replaces the whole text.
    textBox_->SelectAll();
  } else {
    textBox_ =
        new wxTextCtrl(this, kKeyboardTextBoxId, initial, wxDefaultPosition, wxDefaultSize, 0);
    // Keys append.
    textBox_->SetInsertionPointEnd();
  }

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(textBox_, 0, wxEXPAND, 0);
  column->Add(grid, 0, wxEXPAND, 0);
  SetSizer(column);
  Fit();
  column->SetSizeHints(this);

  // The toolkit's default for a dialog is its first focusable child, the first key. GTK would
  // pick the text box instead (it orders by position) and select all of its text on focus,
  // so letter keys would replace the text instead of appending to it.
  if (wxWindow* firstKey = FindWindow(numeric ? kKeyDigit0Id + 7 : kKeyDigit0Id)) {
    firstKey->SetFocus();
  }
  ShowModal();
}

void VirtualKeyboard::AddKey(wxGridBagSizer* grid, int id, const wxString& label, int row,
                             int column, int rowSpan, int columnSpan) {
  auto* key = new KeyButton(this, id, label, wxDefaultPosition, keySize_);
  const bool spans = rowSpan > 1 || columnSpan > 1;
  grid->Add(key, wxGBPosition(row, column), wxGBSpan(rowSpan, columnSpan), spans ? wxEXPAND : 0, 0);
}

void VirtualKeyboard::OnButton(wxCommandEvent& event) {
  const int id = event.GetId();
  if ((id >= kKeyDigit0Id && id <= kKeyDigit0Id + 9) ||
      (id >= kKeyLetterAId && id <= kKeyLetterAId + 25) || id == kKeySpaceId || id == kKeyMinusId ||
      id == kKeyExclamationId) {
    wxString text;
    if (id == kKeySpaceId) {
      text = " ";
    } else if (wxWindow* key = FindWindow(id)) {
      text = key->GetLabel();
    }
    textBox_->WriteText(text);
  } else if (id == kKeyBackspaceId) {
    long from = 0;
    long to = 0;
    textBox_->GetSelection(&from, &to);
    if (from != to) {
      textBox_->Remove(from, to);
    } else if (const long point = textBox_->GetInsertionPoint(); point > 0) {
      textBox_->Remove(point - 1, point);
    }
  } else if (id == kKeyDecimalId) {
    // One separator at most; the key's label is "." whatever the locale's separator is.
    if (textBox_->GetValue().Contains(decimalSeparator_)) {
      event.Skip();
      return;
    }
    textBox_->WriteText(wxString(decimalSeparator_[0]));
  } else if (id == kKeySignId) {
    // The leading number of the text, unchecked: "" and unreadable text read as 0.
    const wxString text = textBox_->GetValue();
    const double number = std::wcstod(text.wc_str(), nullptr);
    if (number != 0.0) {
      textBox_->SetValue(wxString::Format("%g", -number));
    }
  } else if (id == kKeyClearId) {
    if (target_ == nullptr) return;
    target_->Clear();
    if (numeric_) {
      textBox_->SetValue("0");
      textBox_->SelectAll();
    }
  } else {
    // The affirmative key and unknown ids: the dialog's own handling validates the box and
    // ends the modal loop.
    event.Skip();
    return;
  }
  if (target_ != nullptr && target_->GetValue() != textBox_->GetValue()) {
    target_->SetValue(textBox_->GetValue());
  }
}
