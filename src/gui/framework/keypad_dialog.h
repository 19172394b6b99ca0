// The base of every dialog of the program. It gives a dialog the keypad's look, keeps it
// within the screen, takes the keyboard when the dialog is shown and gives it back when it is
// closed, and catches the keypad's keys on the dialog itself, whichever child has the focus:
// Escape cancels, Up and Down move the selected row, Return acts on it, Tab moves between the
// dialog's parts and never lets the focus go where no key arrives. A dialog states only
// what differs (its answers to Escape and F10, a key rule of its own). GUI thread only.
#pragma once

#include <wx/dialog.h>
#include <wx/weakref.h>

#include <vector>

class SettingsList;

class KeypadDialog : public wxDialog {
 public:
  KeypadDialog(wxWindow* parent, const wxString& title, const wxPoint& position = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE);
  ~KeypadDialog() override;

  // Showing cuts the dialog to the screen first (and it stays cut when it grows later).
  bool Show(bool show = true) override;

  // Shown through Show and not hidden since: the toolkit also counts a dialog shown when the X
  // server maps it after it was hidden again (opened and closed at once), though it is not on
  // the screen and holds no keys.
  bool IsOnScreen() const { return shown_ && IsShown(); }

  // Raised above the other windows, with the keyboard on the part that had it (the first
  // part when it had none): for a dialog that stays open while one shown after it closes.
  void TakeKeyboardBack();

  // Ends the modal loop with the answer; a dialog shown without its loop is hidden, so that a
  // dialog on the screen can always be left.
  void Leave(int answer);

  // The parts Tab moves between, in creation order: each row list counts as one part, any
  // other control that takes the keyboard as one more. Only those that can take it now.
  std::vector<wxWindow*> GetParts() const;

 protected:
  // The dialog's own rule for a key, tried before the common ones; true when it used the key.
  virtual bool OnOwnKey(wxKeyEvent& event);
  // Escape and the cancel key: the dialog's escape answer.
  virtual void OnCancelKey();
  // F10: nothing, unless the dialog gives it a meaning.
  virtual void OnF10Key();
  // The list of rows that Up, Down and Return work on: the dialog's first one (null without).
  virtual SettingsList* GetRowList() const;

  // F10's usual meaning: the answer, once the dialog validates and hands over its values.
  void AcceptIfValid(int answer);
  // After a part that may have had the focus was disabled: a disabled window gets no keys,
  // so the focus moves to a part that can take it, else onto the dialog itself.
  void KeepKeyboard();

 private:
  void OnCharHook(wxKeyEvent& event);
  void OnShowEvent(wxShowEvent& event);
  void OnSizeEvent(wxSizeEvent& event);
  void OnIdleEvent(wxIdleEvent& event);
  void OnActivateEvent(wxActivateEvent& event);
  // The part that holds the focus, or null.
  wxWindow* FocusedPart(const std::vector<wxWindow*>& parts) const;
  // Tab and Shift+Tab; with one part or none the focus stays (on the dialog at least).
  void MoveBetweenParts(bool forward);
  // The focus into the first part that can take it, else onto the dialog itself.
  void FocusFirstPart();
  // Up, Down and Return, Left and Right when the focus is not in a part that uses them.
  void MoveRow(int direction);
  void HandToSelectedRow(const wxKeyEvent& event);

  // The window that had the keyboard before the dialog was shown.
  wxWeakRef<wxWindow> focusBefore_;
  // Holds the focus while no part can take it: the dialog's own window cannot (the toolkit
  // then gives the keys to no window at all).
  class KeyCatcher* keyCatcher_ = nullptr;
  // Whether the dialog was last shown (rather than hidden) through Show.
  bool shown_ = false;
};

// The window that has the keyboard now, unless it lies inside `window`: the one the keyboard
// goes back to when `window` closes.
wxWindow* KeyboardHolderOutside(const wxWindow* window);
// The one record of the dialogs on the screen, in the order they were shown: every keypad
// dialog notes itself when it is shown and when it is hidden or goes, and so does the progress
// dialog, which is none.
void NoteDialogShown(wxDialog* dialog);
void NoteDialogHidden(wxDialog* dialog);
// The dialog shown last of those on the screen, or null.
wxDialog* NewestDialogOnScreen();
// For a dialog of the record that stopped being the active window: a window below that takes
// the focus makes the toolkit activate (raise) its top-level window first, so a page shown or
// refreshed while a dialog or the menu is open covers it and takes the keys its modal loop
// waits for. Soon after, the newest dialog on the screen, unless it is the active window,
// rises again and takes the keyboard back.
void KeepNewestDialogOnTopLater();
// The same at once and whatever the toolkit counts active, after a page of the frame took the
// focus: the toolkit does not always tell a dialog that it lost the keyboard to the frame (its
// record of the active window stays with the dialog), and then nothing else hands it back.
void KeepNewestDialogOnTop();
// Gives the keyboard back to `before`, else (when it is gone or hidden) to `parent`, or, when
// `parent` lies in the frame of the pages, to the page shown there. Without a
// window manager nothing activates a window when another closes, and a window that was disabled
// meanwhile has lost its focus: the window's top-level window raises itself, which takes the
// keyboard, and the window takes the focus. While a dialog of another top-level window is on
// the screen (the menu opened as this one closed, a progress dialog over the dialog below),
// the newest such dialog takes the keyboard back instead and stays on top.
void GiveKeyboardBack(wxWindow* before, wxWindow* parent);

// The answer a dialog gives when it is closed without a choice: its escape id, Cancel when it
// has none of its own.
int EscapeAnswer(const wxDialog* dialog);
