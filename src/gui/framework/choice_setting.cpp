// Choice rows (see choice_setting.h).
#include "gui/framework/choice_setting.h"

#include <wx/artprov.h>

#include <cstdint>

#include "core/translation.h"

namespace {
constexpr int kValueTextId = 100;
constexpr int kLeftArrowId = 101;
constexpr int kRightArrowId = 102;
constexpr int kArrowBorder = 8;
// Indexes handed to Translate for the texts of the on and off items.
constexpr int kOnTextIndex = 5;
constexpr int kOffTextIndex = 6;
}  // namespace

ChoiceSetting::ChoiceSetting(wxWindow* parent, int id, const wxString& label, int valueWidth)
    : SettingsBase(parent, id, label, valueWidth) {
  leftArrow_ = new wxStaticBitmap(this, kLeftArrowId,
                                  wxArtProvider::GetBitmap(kRowArrowLeftArtId, wxART_OTHER));
  leftArrow_->Hide();
  // The arrows keep their room while hidden, so the row does not move when it gets the focus.
  // The arrows' gaps are split between their two sides: the left arrow would touch a label as
  // wide as its column, and the value stays where every other row kind has its own.
  sizer_->Add(leftArrow_, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxRESERVE_SPACE_EVEN_IF_HIDDEN,
              kArrowBorder / 2);
  // The value box has the list's value width; an item wider than that ends in an ellipsis.
  valueText_ = new wxStaticText(this, kValueTextId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxALIGN_CENTRE | wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  // Unlike the arrows, the value box gets the full border on both sides.
  sizer_->Add(valueText_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, kArrowBorder);
  rightArrow_ = new wxStaticBitmap(this, kRightArrowId,
                                   wxArtProvider::GetBitmap(kRowArrowRightArtId, wxART_OTHER));
  rightArrow_->Hide();
  sizer_->Add(rightArrow_, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxRESERVE_SPACE_EVEN_IF_HIDDEN,
              kArrowBorder / 2);
  rowKind_ = kChoiceRow;
  // Owned by the row and deleted in the destructor. values_ is kept index-parallel to it, and
  // every insert and removal touches both.
  items_ = new wxArrayString();
  Bind(wxEVT_KEY_DOWN, &ChoiceSetting::OnKeyDown, this);
}

ChoiceSetting::~ChoiceSetting() { delete items_; }

// Setting the same minimum and maximum width pins the value box to exactly valueWidth_.
void ChoiceSetting::SetValueWidth(int width) {
  SettingsBase::SetValueWidth(width);
  valueText_->SetMinSize(wxSize(valueWidth_, -1));
  valueText_->SetMaxSize(wxSize(valueWidth_, -1));
}

// The base class handles the focus first; Skip then lets the toolkit's own focus handling run as
// well.
void ChoiceSetting::OnSetFocus(wxFocusEvent& event) {
  SettingsBase::OnSetFocus(event);
  event.Skip();
}

void ChoiceSetting::OnKillFocus(wxFocusEvent& event) {
  SettingsBase::OnKillFocus(event);
  event.Skip();
}

unsigned int ChoiceSetting::GetCount() const { return static_cast<unsigned int>(items_->size()); }

wxString ChoiceSetting::GetString(unsigned int n) const {
  return n < GetCount() ? (*items_)[n] : wxString();
}

void ChoiceSetting::SetString(unsigned int n, const wxString& text) {
  if (n < GetCount()) (*items_)[n] = text;
}

// An out-of-range index, wxNOT_FOUND included, leaves the selection and the label untouched.
void ChoiceSetting::SetSelection(int n) {
  if (n >= 0 && n < static_cast<int>(GetCount())) Select(n);
}

// Item values are integers kept in the client-data pointer slots. A row with no valid selection
// reads 0, the same as an item whose value is 0.
int ChoiceSetting::GetValue() const {
  if (selection_ < 0 || selection_ >= static_cast<int>(GetCount())) return 0;
  return static_cast<int>(reinterpret_cast<intptr_t>(values_[selection_]));
}

// The first item holding the value wins. A negative fallback turns into a huge unsigned number and
// fails the test, so -1 is returned.
int ChoiceSetting::SetValue(int value, int fallback) {
  for (unsigned int i = 0; i < GetCount(); ++i) {
    if (static_cast<int>(reinterpret_cast<intptr_t>(values_[i])) == value) {
      Select(static_cast<int>(i));
      return static_cast<int>(i);
    }
  }
  if (static_cast<unsigned int>(fallback) < GetCount()) {
    Select(fallback);
    return fallback;
  }
  return -1;
}

// Any item inserted earlier is removed first, so at most one such item exists. Example: values 10,
// 20, 30 and a stored 25 put the text at index 2, before 30, and select it; the position is right
// only for an ascending list.
int ChoiceSetting::ShowStoredValue(int value, const wxString& text) {
  RemoveStoredValueItem();
  int index = SetValue(value, -1);
  if (index < 0) {
    // Before the first item of a greater value.
    unsigned int at = 0;
    while (at < GetCount() && static_cast<int>(reinterpret_cast<intptr_t>(values_[at])) < value)
      ++at;
    items_->Insert(text, at);
    values_.insert(values_.begin() + at, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
    storedValueItem_ = static_cast<int>(at);
    index = storedValueItem_;
    Select(index);
  }
  storedIndex_ = index;
  return index;
}

void ChoiceSetting::RemoveStoredValueItem() {
  storedIndex_ = -1;
  if (storedValueItem_ < 0) return;
  const auto at = static_cast<unsigned int>(storedValueItem_);
  storedValueItem_ = -1;
  // Guards against the list having shrunk since the item was inserted.
  if (at >= GetCount()) return;
  values_.erase(values_.begin() + at);
  items_->RemoveAt(at);
  // Keeps the selection on the same item once the items after the removed one move down by one.
  if (selection_ > static_cast<int>(at)) --selection_;
}

// Every valid call, even for the index already selected, updates the label and the layout and
// sends a wxEVT_CHOICE.
void ChoiceSetting::Select(int index) {
  if (index < 0 || index >= static_cast<int>(GetCount())) return;
  selection_ = index;
  ShowSelection();
}

void ChoiceSetting::Step(bool forward) {
  const int count = static_cast<int>(GetCount());
  if (count == 0) {
    valueText_->SetLabel(wxEmptyString);
    return;
  }
  // Wraps around: forward from the last item goes to 0, and back from 0 goes to count - 1.
  selection_ += forward ? 1 : -1;
  if (selection_ < count) {
    if (selection_ < 0) selection_ = count - 1;
  } else {
    selection_ = 0;
  }
  ShowSelection();
}

// Precondition: selection_ is a valid index, which every caller has already checked.
void ChoiceSetting::ShowSelection() {
  valueText_->SetLabel((*items_)[selection_]);
  sizer_->Layout();
  SendSelectionEvent();
}

void ChoiceSetting::SendSelectionEvent() {
  if (selection_ < 0) return;
  // The event carries the selected index and its text and goes through ProcessWindowEvent, so the
  // parent sees it as it would a plain choice control's event.
  wxCommandEvent event(wxEVT_CHOICE, GetId());
  event.SetInt(GetSelection());
  event.SetString(GetStringSelection());
  event.SetEventObject(this);
  ProcessWindowEvent(event);
}

int ChoiceSetting::DoInsertItems(const wxArrayStringsAdapter& items, unsigned int /*pos*/,
                                 void** clientData, wxClientDataType type) {
  // Items are always appended, whatever the position asked for.
  int last = wxNOT_FOUND;
  for (unsigned int i = 0; i < items.GetCount(); ++i) {
    items_->Add(items[i]);
    // A null slot is added first, so that AssignNewItemClientData can store the item's data
    // through DoSetItemClientData at the same index.
    values_.push_back(nullptr);
    last = static_cast<int>(items_->size()) - 1;
    AssignNewItemClientData(static_cast<unsigned int>(last), clientData, i, type);
  }
  // The index of the last item appended, or wxNOT_FOUND when none were given.
  return last;
}

void ChoiceSetting::DoSetItemClientData(unsigned int n, void* clientData) {
  if (n < values_.size()) values_[n] = clientData;
}

void* ChoiceSetting::DoGetItemClientData(unsigned int n) const {
  return n < values_.size() ? values_[n] : nullptr;
}

void ChoiceSetting::DoClear() {
  storedIndex_ = -1;
  storedValueItem_ = -1;
  values_.clear();
  items_->Clear();
  valueText_->SetLabel(wxEmptyString);
}

void ChoiceSetting::DoDeleteOneItem(unsigned int n) {
  if (n >= values_.size()) return;
  // The baseline no longer names the same item.
  storedIndex_ = -1;
  // Removing an item before the inserted stored item moves that item down one index.
  if (static_cast<int>(n) == storedValueItem_) storedValueItem_ = -1;
  if (static_cast<int>(n) < storedValueItem_) --storedValueItem_;
  values_.erase(values_.begin() + n);
  items_->RemoveAt(n);
}

void ChoiceSetting::OnKeyDown(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_RIGHT:
      Step(true);
      Layout();
      return;
    case WXK_LEFT:
      Step(false);
      Layout();
      return;
    // Keys other than left and right go on to the other handlers.
    default:
      event.Skip();
  }
}

OnOffChoice::OnOffChoice(wxWindow* parent, int id, const wxString& label, int valueWidth)
    : ChoiceSetting(parent, id, label, valueWidth) {
  // Item 0 is on with value 1 and item 1 is off with value 0, so SetValue(1) selects on and
  // GetBool is true only for index 0.
  Append(Translate(kOnTextIndex), reinterpret_cast<void*>(intptr_t{1}));
  Append(Translate(kOffTextIndex), reinterpret_cast<void*>(intptr_t{0}));
}

bool OnOffChoice::GetBool() const { return GetSelection() == 0; }

void OnOffChoice::SetBool(bool on) { SetSelection(on ? 0 : 1); }
