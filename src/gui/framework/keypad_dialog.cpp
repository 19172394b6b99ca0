// The keypad dialog base (see keypad_dialog.h).
//
// Why the keys are caught on the dialog: key events go to the window that has the focus and do
// not travel up, so a handler on the dialog's own window hears nothing once Tab has moved the
// focus to a child. And a key that nobody takes goes on to the toolkit, which moves the focus
// with Tab and the arrows and, where nothing of the dialog can take it (rows disabled while a
// measurement stops), leaves no window with the focus at all: from then on no key arrives. So
// the dialog answers those keys itself and lets through only what a part uses for its own.
#include "gui/framework/keypad_dialog.h"

#include <wx/app.h>
#include <wx/display.h>

#include <algorithm>

#include "gui/framework/dialog_look.h"
#include "gui/framework/key_catcher.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/settings_list.h"

namespace {

// The dialogs on the screen, keypad and progress dialogs alike, in the order they were shown:
// the last one holds the keyboard (the modal loops nest in that order).
std::vector<wxDialog*>& DialogsOnScreen() {
  static std::vector<wxDialog*> dialogs;
  return dialogs;
}

bool IsArrowKey(int code) {
  return code == WXK_UP || code == WXK_DOWN || code == WXK_LEFT || code == WXK_RIGHT ||
         code == WXK_NUMPAD_UP || code == WXK_NUMPAD_DOWN || code == WXK_NUMPAD_LEFT ||
         code == WXK_NUMPAD_RIGHT;
}

bool IsReturnKey(int code) { return code == WXK_RETURN || code == WXK_NUMPAD_ENTER; }

// -1 for Up, +1 for Down, 0 for any other key.
int RowDirection(int code) {
  if (code == WXK_UP || code == WXK_NUMPAD_UP) return -1;
  if (code == WXK_DOWN || code == WXK_NUMPAD_DOWN) return 1;
  return 0;
}

bool HasEnabledRow(const SettingsList* list) {
  if (!list->IsEnabled()) return false;
  const std::vector<SettingsBase*>& rows = list->GetRows();
  return std::any_of(rows.begin(), rows.end(),
                     [](const SettingsBase* row) { return row->IsThisEnabled(); });
}

void CollectParts(const wxWindow* window, std::vector<wxWindow*>& parts) {
  for (wxWindow* child : window->GetChildren()) {
    // A dialog opened over this one is its child window too, but none of its parts.
    if (child->IsTopLevel() || !child->IsShown() || !child->IsEnabled()) continue;
    if (auto* list = dynamic_cast<SettingsList*>(child)) {
      if (HasEnabledRow(list)) parts.push_back(list);
    } else if (!child->GetChildren().empty()) {
      CollectParts(child, parts);
    } else if (child->CanAcceptFocusFromKeyboard()) {
      parts.push_back(child);
    }
  }
}

SettingsList* FindRowList(const wxWindow* window) {
  for (wxWindow* child : window->GetChildren()) {
    if (child->IsTopLevel()) continue;
    if (auto* list = dynamic_cast<SettingsList*>(child)) return list;
    if (SettingsList* list = FindRowList(child)) return list;
  }
  return nullptr;
}

void FocusPart(wxWindow* part) {
  if (auto* list = dynamic_cast<SettingsList*>(part)) {
    const int selected = list->GetSelectedIndex();
    const std::vector<SettingsBase*>& rows = list->GetRows();
    if (selected >= 0 && selected < static_cast<int>(rows.size()) &&
        rows[static_cast<size_t>(selected)]->IsThisEnabled()) {
      list->FocusRow(selected);
    } else {
      list->SelectFirst();
    }
    return;
  }
  part->SetFocus();
}

// Cuts a dialog larger than the screen down to it (its least size too), so that its scrolling
// parts scroll instead, and centres it on the screen when it does not lie inside it.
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

KeypadDialog::KeypadDialog(wxWindow* parent, const wxString& title, const wxPoint& position,
                           const wxSize& size, long style)
    : wxDialog(parent, wxID_ANY, title, position, size, style) {
  // Noted before the dialog has parts: a dialog that puts the focus on one of its own rows
  // while it is built has taken it from the window that had it.
  focusBefore_ = KeyboardHolderOutside(this);
  ApplyDialogLook(this);
  Bind(wxEVT_CHAR_HOOK, &KeypadDialog::OnCharHook, this);
  Bind(wxEVT_SIZE, &KeypadDialog::OnSizeEvent, this);
  Bind(wxEVT_IDLE, &KeypadDialog::OnIdleEvent, this);
  Bind(wxEVT_ACTIVATE, &KeypadDialog::OnActivateEvent, this);
}

KeypadDialog::~KeypadDialog() { NoteDialogHidden(this); }

bool KeypadDialog::Show(bool show) {
  if (show && IsShown() && !shown_) {
    // The toolkit counts a window as shown when the X server maps it, also when the map comes
    // after the dialog was hidden again (opened and closed at once): a dialog counted shown is
    // not shown again, and a modal loop would run on a dialog nobody sees, which takes every
    // key. The count is put right first (past the dialog's own Show, which would end a loop).
    wxTopLevelWindow::Show(false);
  }
  if (show && !IsShown()) {
    if (wxWindow* holder = KeyboardHolderOutside(this)) focusBefore_ = holder;
    CutToScreen(this);
  }
  const bool changed = wxDialog::Show(show);
  if (!changed) return false;
  shown_ = show;
  if (show) {
    NoteDialogShown(this);
    // Without a window manager nothing activates a window that opens: the dialog raises
    // itself and takes the keyboard, for the child that was to have it.
    wxWindow* wanted = FindFocus();
    Raise();
    if (wanted != nullptr && wanted != this && wxGetTopLevelParent(wanted) == this) {
      wanted->SetFocus();
    } else {
      FocusFirstPart();
    }
  } else {
    NoteDialogHidden(this);
    GiveKeyboardBack(focusBefore_.get(), GetParent());
  }
  return true;
}

void KeypadDialog::TakeKeyboardBack() {
  Raise();
  wxWindow* focus = FindFocus();
  if (focus == nullptr || wxGetTopLevelParent(focus) != this) FocusFirstPart();
}

void KeypadDialog::Leave(int answer) {
  if (IsModal()) {
    EndModal(answer);
  } else if (IsShown()) {
    SetReturnCode(answer);
    Hide();
  }
}

std::vector<wxWindow*> KeypadDialog::GetParts() const {
  std::vector<wxWindow*> parts;
  CollectParts(this, parts);
  return parts;
}

bool KeypadDialog::OnOwnKey(wxKeyEvent& /*event*/) { return false; }

void KeypadDialog::OnCancelKey() { Leave(EscapeAnswer(this)); }

void KeypadDialog::OnF10Key() {}

SettingsList* KeypadDialog::GetRowList() const { return FindRowList(this); }

void KeypadDialog::AcceptIfValid(int answer) {
  if (Validate() && TransferDataFromWindow()) Leave(answer);
}

void KeypadDialog::KeepKeyboard() {
  wxWindow* focus = FindFocus();
  // A disabled window that had the focus loses it to nothing while the dialog stays active.
  const bool lost =
      focus == nullptr ? IsActive() : (focus == this || IsDescendant(focus)) && !focus->IsEnabled();
  if (lost) FocusFirstPart();
}

void KeypadDialog::OnActivateEvent(wxActivateEvent& event) {
  event.Skip();
  if (!event.GetActive()) KeepNewestDialogOnTopLater();
}

void KeypadDialog::OnIdleEvent(wxIdleEvent& event) {
  event.Skip();
  // Whatever disabled the focused part without saying so.
  if (IsShown()) KeepKeyboard();
}

void KeypadDialog::OnSizeEvent(wxSizeEvent& event) {
  event.Skip();
  // The toolkit measures some texts again once the window exists, so a dialog may still grow
  // when it is shown; it is kept on the screen then too.
  if (IsShown()) CutToScreen(this);
}

wxWindow* KeypadDialog::FocusedPart(const std::vector<wxWindow*>& parts) const {
  wxWindow* focus = FindFocus();
  if (focus == nullptr) return nullptr;
  for (wxWindow* part : parts) {
    if (part == focus || part->IsDescendant(focus)) return part;
  }
  return nullptr;
}

void KeypadDialog::FocusFirstPart() {
  const std::vector<wxWindow*> parts = GetParts();
  SettingsList* rows = GetRowList();
  if (rows != nullptr && std::find(parts.begin(), parts.end(), rows) != parts.end()) {
    FocusPart(rows);
  } else if (!parts.empty()) {
    FocusPart(parts.front());
  } else {
    // Made only when needed: a dialog of one child lets the toolkit size that child to it.
    if (keyCatcher_ == nullptr) keyCatcher_ = new KeyCatcher(this);
    keyCatcher_->Catch();
  }
}

void KeypadDialog::MoveBetweenParts(bool forward) {
  const std::vector<wxWindow*> parts = GetParts();
  wxWindow* current = FocusedPart(parts);
  if (current == nullptr) {
    FocusFirstPart();
    return;
  }
  if (parts.size() < 2) return;
  const auto at = std::find(parts.begin(), parts.end(), current) - parts.begin();
  const auto count = static_cast<std::ptrdiff_t>(parts.size());
  FocusPart(parts[static_cast<size_t>((at + (forward ? 1 : count - 1)) % count)]);
}

void KeypadDialog::MoveRow(int direction) {
  SettingsList* rows = GetRowList();
  if (rows == nullptr || !HasEnabledRow(rows)) return;
  const int selected = rows->GetSelectedIndex();
  const std::vector<SettingsBase*>& all = rows->GetRows();
  if (selected >= 0 && selected < static_cast<int>(all.size()) &&
      all[static_cast<size_t>(selected)]->IsThisEnabled()) {
    rows->StepRow(direction);
  } else if (direction > 0) {
    rows->SelectFirst();
  } else {
    rows->SelectLast();
  }
}

void KeypadDialog::HandToSelectedRow(const wxKeyEvent& event) {
  SettingsList* rows = GetRowList();
  if (rows == nullptr || !HasEnabledRow(rows)) return;
  FocusPart(rows);
  const int selected = rows->GetSelectedIndex();
  if (selected < 0 || selected >= static_cast<int>(rows->GetRows().size())) return;
  SettingsBase* row = rows->GetRows()[static_cast<size_t>(selected)];
  wxKeyEvent copy(event);
  copy.SetEventType(wxEVT_KEY_DOWN);
  copy.SetEventObject(row);
  copy.SetId(row->GetId());
  row->GetEventHandler()->ProcessEvent(copy);
}

void KeypadDialog::OnCharHook(wxKeyEvent& event) {
  if (OnOwnKey(event)) return;
  const int code = event.GetKeyCode();
  switch (code) {
    case WXK_ESCAPE:
    case WXK_CANCEL:
      OnCancelKey();
      return;
    case WXK_F10:
      OnF10Key();
      return;
    case WXK_TAB:
    case WXK_NUMPAD_TAB:
      MoveBetweenParts(!event.ShiftDown());
      return;
    // The page keys (menu, power-off, option menu, view) mean nothing in a dialog; they
    // must not reach the toolkit or the window behind either.
    case WXK_F9:
    case WXK_F11:
    case WXK_F12:
    case WXK_ALT:
    case WXK_MENU:
      return;
    default:
      break;
  }
  const bool arrow = IsArrowKey(code);
  const bool enter = IsReturnKey(code);
  const std::vector<wxWindow*> parts = GetParts();
  wxWindow* part = FocusedPart(parts);
  SettingsList* rows = GetRowList();
  const bool rowsUsable =
      rows != nullptr && std::find(parts.begin(), parts.end(), rows) != parts.end();
  if (part != nullptr && part != rows && !(enter && rowsUsable)) {
    // A part of its own kind (a text, a tree, a key of the keyboard) uses the keys itself;
    // only Return belongs to the rows wherever the focus is.
    event.Skip();
    return;
  }
  if (!arrow && !enter) {
    event.Skip();
    return;
  }
  if (part == nullptr) FocusFirstPart();
  if (RowDirection(code) != 0) {
    MoveRow(RowDirection(code));
  } else if (enter) {
    if (part == rows && part != nullptr) {
      // The row that has the focus answers Return (a text field of its own included).
      event.Skip();
    } else {
      HandToSelectedRow(event);
    }
  } else if (wxWindow* focus = FindFocus();
             focus != nullptr && rows != nullptr && rows->IsDescendant(focus)) {
    // Left and Right belong to the row (a choice row steps); whatever it leaves must not move
    // the focus out of the rows.
    wxKeyEvent copy(event);
    copy.SetEventType(wxEVT_KEY_DOWN);
    copy.SetEventObject(focus);
    focus->GetEventHandler()->ProcessEvent(copy);
  }
}

wxWindow* KeyboardHolderOutside(const wxWindow* window) {
  wxWindow* focus = wxWindow::FindFocus();
  return focus != nullptr && wxGetTopLevelParent(focus) != window ? focus : nullptr;
}

void NoteDialogShown(wxDialog* dialog) {
  NoteDialogHidden(dialog);
  DialogsOnScreen().push_back(dialog);
}

void NoteDialogHidden(wxDialog* dialog) {
  std::vector<wxDialog*>& dialogs = DialogsOnScreen();
  dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), dialog), dialogs.end());
}

namespace {
void KeyboardToDialog(wxDialog* dialog) {
  if (auto* keypad = dynamic_cast<KeypadDialog*>(dialog)) {
    keypad->TakeKeyboardBack();
    return;
  }
  dialog->Raise();
  wxWindow* focus = wxWindow::FindFocus();
  if (focus == nullptr || wxGetTopLevelParent(focus) != dialog) dialog->SetFocus();
}
}  // namespace

void KeepNewestDialogOnTopLater() {
  // Once the toolkit has carried out the change of the active window: the dialog that lost it
  // may have closed meanwhile, or handed it on to one shown over it.
  wxTheApp->CallAfter([] {
    wxDialog* open = NewestDialogOnScreen();
    if (open != nullptr && !open->IsActive()) KeyboardToDialog(open);
  });
}

void KeepNewestDialogOnTop() {
  if (wxDialog* open = NewestDialogOnScreen()) KeyboardToDialog(open);
}

wxDialog* NewestDialogOnScreen() {
  const std::vector<wxDialog*>& dialogs = DialogsOnScreen();
  for (auto at = dialogs.rbegin(); at != dialogs.rend(); ++at) {
    auto* keypad = dynamic_cast<KeypadDialog*>(*at);
    if (keypad != nullptr ? keypad->IsOnScreen() : (*at)->IsShown()) return *at;
  }
  return nullptr;
}

void GiveKeyboardBack(wxWindow* before, wxWindow* parent) {
  // The window that had the keyboard, else the window the closing one belongs to.
  wxWindow* back = before;
  // That window went (a page changed while the dialog or the menu was open, or the menu's
  // choice showed another): in the frame of the pages, the page shown now takes the keys at
  // once. The frame's own window takes no page keys, and the frame hands them on only when the
  // program is next idle, which on a busy machine comes after the operator's next keys.
  ZulPage* shownPage = nullptr;
  if (back == nullptr || !back->IsShownOnScreen()) {
    back = parent;
    PageMgr* pages = GetPageMgr();
    if (pages != nullptr && back != nullptr &&
        wxGetTopLevelParent(back) == wxGetTopLevelParent(pages)) {
      shownPage = pages->GetCurrentPage();
      if (shownPage != nullptr && shownPage->IsShownOnScreen()) back = shownPage;
    }
  }
  wxWindow* owner = back != nullptr ? wxGetTopLevelParent(back) : nullptr;
  // A dialog (the menu, a progress dialog) that opened since, or stays open above the window
  // the keyboard would go back to, keeps it and stays on top: raised below it, that window
  // would hold the keys of the dialog's modal loop, and no key could end the loop (and a
  // window that a progress dialog disabled would cover the progress).
  wxDialog* open = NewestDialogOnScreen();
  if (open != nullptr && open != owner) {
    KeyboardToDialog(open);
    return;
  }
  if (owner != nullptr && owner->IsShown()) {
    owner->Raise();
    if (back == shownPage) {
      shownPage->TakeKeyboard();
    } else {
      back->SetFocus();
    }
  }
}

int EscapeAnswer(const wxDialog* dialog) {
  const int escape = dialog->GetEscapeId();
  return escape == wxID_ANY || escape == wxID_NONE ? wxID_CANCEL : escape;
}
