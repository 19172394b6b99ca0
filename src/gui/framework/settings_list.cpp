// Settings list and its button, text and number rows (see settings_list.h).
#include "gui/framework/settings_list.h"

#include <wx/artprov.h>
#include <wx/valtext.h>

#include <climits>
#include <cwchar>

#include "gui/framework/key_handlers.h"
#include "gui/framework/virtual_keyboard.h"

const wxColour kRowHighlightColour(252, 232, 82, 255);
const wxColour kRowColour(255, 255, 255, 255);
const char* const kRowArrowLeftArtId = "zulART_MISC_THUMBW_LEFT";
const char* const kRowArrowRightArtId = "zulART_MISC_THUMBW_RIGHT";

namespace {
// Gap between a value control and its neighbours, and between a label and the row's edge.
constexpr int kValueBorder = 8;

bool IsReturnKey(const wxKeyEvent& event) {
  return event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
}

// Hands a copy of the key to `target` with `target` as event object; true when processed.
bool OfferKey(wxWindow* target, const wxKeyEvent& event) {
  if (target == nullptr) return false;
  wxKeyEvent copy(event);
  copy.SetEventObject(target);
  return target->GetEventHandler()->ProcessEvent(copy);
}
}  // namespace

// ---------------------------------------------------------------------------------------
// SettingsBase

SettingsBase::SettingsBase(wxWindow* parent, int id, const wxString& label, int valueWidth)
    : ownValueWidth_(valueWidth) {
  Create(parent, id, wxDefaultPosition, wxDefaultSize, 0, "settingItem");
  SetBackgroundColour(kRowColour);
  SetAutoLayout(true);
  sizer_ = new wxBoxSizer(wxHORIZONTAL);
  SetSizer(sizer_);
  // The label takes the free width; right alignment in a horizontal box is no sizer flag. A
  // label longer than that width ends in an ellipsis rather than being cut off mid-word.
  label_ = new wxStaticText(this, 0, label, wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
  sizer_->Add(label_, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, kValueBorder);
  const wxBitmap arrow = wxArtProvider::GetBitmap(kRowArrowLeftArtId, wxART_OTHER);
  arrowWidth_ = arrow.IsOk() ? arrow.GetWidth() : 0;
  // Through the virtual operations, so a row kind's own focus handling applies.
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) { OnSetFocus(event); });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) { OnKillFocus(event); });
  Bind(wxEVT_SIZE, &SettingsBase::OnSize, this);
  Bind(wxEVT_KEY_DOWN, &SettingsBase::OnKeyDown, this);
}

void SettingsBase::SetValueWidth(int width) {
  valueWidth_ = ownValueWidth_ >= 0 ? ownValueWidth_ : width;
}

void SettingsBase::OnSetFocus(wxFocusEvent& event) {
  // A row focused before it joined a list has no list to select it.
  if (list_ != nullptr) {
    list_->Select(rowIndex_);
  } else {
    SetHighlight(true);
  }
  event.Skip();
}

void SettingsBase::OnKillFocus(wxFocusEvent& event) {
  if (list_ == nullptr) SetHighlight(false);
  event.Skip();
}

void SettingsBase::SetHighlight(bool highlighted) {
  highlighted_ = highlighted;
  if (leftArrow_ != nullptr) leftArrow_->Show(highlighted);
  if (rightArrow_ != nullptr) rightArrow_->Show(highlighted);
  SetBackgroundColour(highlighted ? kRowHighlightColour : kRowColour);
  Refresh();
}

void SettingsBase::OnKeyDown(wxKeyEvent& event) {
  if (!OfferKey(GetParent(), event)) event.Skip();
}

void SettingsBase::OnSize(wxSizeEvent& event) {
  if (GetAutoLayout()) Layout();
  event.Skip();
}

void SettingsBase::AddArrowSpacer() {
  sizer_->Add(arrowWidth_ + kValueBorder, arrowWidth_ + kValueBorder);
}

wxOKTextCtrl* SettingsBase::CreateTextField(long filterStyle) {
  wxTextValidator validator(filterStyle);
  auto* field = new wxOKTextCtrl(this, 0, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_PROCESS_ENTER | wxTE_CENTRE, validator);
  field->PushEventHandler(new TextboxCatchMoveMenuKeysHandler(this));
  AddArrowSpacer();
  sizer_->Add(field, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT, kValueBorder);
  AddArrowSpacer();
  field->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& focus) {
    OnSetFocus(focus);
    focus.Skip();
  });
  field->Bind(wxEVT_KILL_FOCUS, [this, field](wxFocusEvent& focus) {
    OnKillFocus(focus);
    field->SetBackgroundColour(kRowColour);
    field->SetSelection(0, 0);
    focus.Skip();
  });
  return field;
}

// ---------------------------------------------------------------------------------------
// SettingsList

SettingsList::SettingsList(wxWindow* parent, int id, int rowHeight, int valueWidth, int leftMargin,
                           int rightMargin, int rowGap)
    : rowHeight_(rowHeight),
      valueWidth_(valueWidth),
      leftMargin_(leftMargin),
      rightMargin_(rightMargin),
      rowGap_(rowGap) {
  Create(parent, id, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxBORDER_NONE, "settingslist");
  SetBackgroundColour(kRowColour);
  SetAutoLayout(true);
  sizer_ = new wxBoxSizer(wxVERTICAL);
  SetSizer(sizer_);
  // Pixel steps, so that the scrolled window can bring a focused row exactly into view.
  SetScrollRate(0, 1);
  Bind(wxEVT_KEY_DOWN, &SettingsList::OnKeyDown, this);
  Bind(wxEVT_TEXT_ENTER, &SettingsList::OnTextEnter, this);
  Bind(wxEVT_SIZE, &SettingsList::OnSize, this);
}

void SettingsList::SetRows(std::vector<SettingsBase*>& rows, int selected) {
  if (HasSelectedRow()) rows_[selectedIndex_]->SetHighlight(false);
  selectedIndex_ = -1;
  rows_ = rows;
  for (size_t i = 0; i < rows_.size(); ++i) {
    SettingsBase* row = rows_[i];
    if (row->GetParent() != this) row->Reparent(this);
    // A row highlighted on its own before it joined (it had the focus) is not selected yet.
    if (row->IsHighlighted()) row->SetHighlight(false);
    row->rowIndex_ = static_cast<int>(i);
    row->list_ = this;
    row->SetMinSize(wxSize(-1, rowHeight_));
    row->SetMaxSize(wxSize(-1, rowHeight_));
    row->SetValueWidth(valueWidth_);
    row->sizer_->Insert(0, leftMargin_, leftMargin_);
    row->sizer_->Add(rightMargin_, rightMargin_);
    sizer_->Add(row, 0, wxEXPAND, 0);
    if (rowGap_ > 0) sizer_->Add(rowGap_, rowGap_);
  }
  FitInside();
  FocusRow(selected);
}

void SettingsList::ClearRows() {
  selectedIndex_ = -1;
  for (SettingsBase* row : rows_) delete row;
  rows_.clear();
  sizer_->Clear(false);
  Layout();
}

void SettingsList::SelectFirst() {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i]->IsThisEnabled()) {
      FocusRow(static_cast<int>(i));
      return;
    }
  }
}

void SettingsList::SelectLast() {
  for (size_t i = rows_.size(); i-- > 0;) {
    if (rows_[i]->IsThisEnabled()) {
      FocusRow(static_cast<int>(i));
      return;
    }
  }
}

void SettingsList::FocusRow(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  // Selected first: a focus that cannot arrive yet (a window the X server has not activated)
  // must not leave the list without a visible selection.
  Select(index);
  rows_[index]->SetFocus();
}

void SettingsList::SetFocus() {
  if (HasSelectedRow()) {
    rows_[selectedIndex_]->SetFocus();
  } else {
    wxScrolledWindow::SetFocus();
  }
}

void SettingsList::Select(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  if (HasSelectedRow() && selectedIndex_ != index) rows_[selectedIndex_]->SetHighlight(false);
  selectedIndex_ = index;
  rows_[index]->SetHighlight(true);
  ScrollToRow(index);
}

void SettingsList::ScrollToRow(int index) {
  // The scroll rate is one pixel, so scroll units are pixels.
  int viewTop = 0;
  GetViewStart(nullptr, &viewTop);
  const int visibleHeight = GetClientSize().GetHeight();
  const int rowTop = rows_[index]->GetPosition().y + viewTop;
  const int rowBottom = rowTop + rows_[index]->GetSize().GetHeight();
  if (rowTop < viewTop) {
    Scroll(-1, rowTop);
  } else if (visibleHeight > 0 && rowBottom > viewTop + visibleHeight) {
    Scroll(-1, rowBottom - visibleHeight);
  }
}

bool SettingsList::HasSelectedRow() const {
  return selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(rows_.size());
}

void SettingsList::StepRow(int direction) {
  if (!HasSelectedRow()) return;
  const int count = static_cast<int>(rows_.size());
  const int start = selectedIndex_;
  auto at = [&](int steps) { return ((start + direction * steps) % count + count) % count; };
  // With every row disabled the selection stays: a disabled row can take no focus, and a
  // selection moved onto it would show a row that Return cannot use.
  int target = start;
  for (int steps = 1; steps <= count; ++steps) {
    if (rows_[at(steps)]->IsThisEnabled()) {
      target = at(steps);
      break;
    }
  }
  if (target != start) FocusRow(target);
}

void SettingsList::OnKeyDown(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_UP:
      StepRow(-1);
      return;
    case WXK_DOWN:
      StepRow(+1);
      return;
    default:
      if (!OfferKey(GetParent(), event)) event.Skip();
  }
}

void SettingsList::OnTextEnter(wxCommandEvent& event) {
  if (rows_.empty() || !HasSelectedRow()) return;
  const bool numeric = rows_[selectedIndex_]->GetRowKind() == SettingsBase::kNumberRow;
  VirtualKeyboard keyboard(GetParent(), dynamic_cast<wxTextCtrl*>(event.GetEventObject()), numeric);
}

void SettingsList::OnSize(wxSizeEvent& event) {
  if (GetAutoLayout()) Layout();
  // The rows have their places only now.
  if (HasSelectedRow()) ScrollToRow(selectedIndex_);
  event.Skip();
}

// ---------------------------------------------------------------------------------------
// wxOKTextCtrl

wxIMPLEMENT_DYNAMIC_CLASS(wxOKTextCtrl, wxTextCtrl);

// ---------------------------------------------------------------------------------------
// SettingButton

SettingButton::SettingButton(wxWindow* parent, int id, const wxString& label, int valueWidth,
                             bool wide, bool centred)
    : SettingsBase(parent, id, wxEmptyString, valueWidth), wide_(wide) {
  rowKind_ = kButtonRow;
  // A text wider than its room ends in an ellipsis instead of being cut at the row's edge.
  const long style = (centred ? (wxALIGN_CENTRE | wxST_NO_AUTORESIZE) : 0) | wxST_ELLIPSIZE_END;
  text_ = new wxStaticText(this, 0, "< " + label + " >", wxDefaultPosition, wxDefaultSize, style);
  if (centred) AddArrowSpacer();
  if (wide) {
    // The empty label does not stretch beside the wide text: a box sizer gives every stretching
    // item the same least share per unit, so the label's few pixels times the text's 50 units
    // would make the row (and every dialog with such rows) some 500 pixels wide at least.
    sizer_->GetItem(label_)->SetProportion(0);
    sizer_->Add(text_, 50, wxALIGN_CENTER | wxLEFT | wxRIGHT, kValueBorder);
  } else {
    sizer_->Add(text_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, kValueBorder);
  }
  if (centred) AddArrowSpacer();
  Bind(wxEVT_KEY_DOWN, &SettingButton::OnKeyDown, this);
}

void SettingButton::SetValueWidth(int width) {
  if (wide_) return;
  SettingsBase::SetValueWidth(width);
  text_->SetMinSize(wxSize(valueWidth_, -1));
  text_->SetMaxSize(wxSize(valueWidth_, -1));
}

void SettingButton::SetLabel(const wxString& label) { text_->SetLabel(label); }

wxString SettingButton::GetLabel() const { return text_->GetLabel(); }

void SettingButton::OnKeyDown(wxKeyEvent& event) {
  if (IsReturnKey(event)) {
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    ProcessWindowEvent(click);
  }
  event.Skip();
}

// ---------------------------------------------------------------------------------------
// TextSetting

TextSetting::TextSetting(wxWindow* parent, int id, const wxString& label, int valueWidth)
    : SettingsBase(parent, id, label, valueWidth) {
  rowKind_ = kTextRow;
  field_ = CreateTextField(wxFILTER_ALPHANUMERIC);
  Bind(wxEVT_KEY_DOWN, &TextSetting::OnKeyDown, this);
}

TextSetting::~TextSetting() { field_->PopEventHandler(true); }

void TextSetting::SetValueWidth(int width) {
  SettingsBase::SetValueWidth(width);
  field_->SetMinSize(wxSize(valueWidth_, -1));
  field_->SetMaxSize(wxSize(valueWidth_, -1));
}

wxString TextSetting::GetValue() const { return field_->GetValue(); }

void TextSetting::SetValue(const wxString& text) { field_->SetValue(text); }

void TextSetting::OnKeyDown(wxKeyEvent& event) {
  if (IsReturnKey(event)) VirtualKeyboard keyboard(GetParent(), field_, false);
  event.Skip();
}

// ---------------------------------------------------------------------------------------
// NumericSetting

NumericSetting::NumericSetting(wxWindow* parent, int id, const wxString& label, int valueWidth)
    : SettingsBase(parent, id, label, valueWidth) {
  rowKind_ = kNumberRow;
  field_ = CreateTextField(wxFILTER_NUMERIC);
  Bind(wxEVT_KEY_DOWN, &NumericSetting::OnKeyDown, this);
}

NumericSetting::~NumericSetting() { field_->PopEventHandler(true); }

void NumericSetting::SetValueWidth(int width) {
  SettingsBase::SetValueWidth(width);
  field_->SetMinSize(wxSize(valueWidth_, -1));
  field_->SetMaxSize(wxSize(valueWidth_, -1));
}

double NumericSetting::GetDouble() const {
  // The C library's conversion: the locale's decimal separator, the leading number only.
  const wxString text = field_->GetValue();
  return std::wcstod(text.wc_str(), nullptr);
}

int NumericSetting::GetInt() const {
  const wxString text = field_->GetValue();
  const long value = std::wcstol(text.wc_str(), nullptr, 10);
  // A number beyond the int range reads as the nearest int rather than wrapping around.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

void NumericSetting::SetDouble(double value) { field_->SetValue(wxString::Format("%g", value)); }

void NumericSetting::SetInt(int value) { field_->SetValue(wxString::Format("%d", value)); }

void NumericSetting::OnKeyDown(wxKeyEvent& event) {
  if (IsReturnKey(event)) {
    VirtualKeyboard keyboard(GetParent(), field_, true);
    return;
  }
  SettingsBase::OnKeyDown(event);
}
