// The option menu that a page opens with F11, the name editor of projects, tasks and
// templates, and the helpers that reach a dialog's rows by their window ids. Both dialogs are
// modal lists of keypad rows. GUI thread only.
#pragma once

#include <wx/string.h>

#include <vector>

#include "gui/framework/keypad_dialog.h"

class SettingButton;
class SettingsList;

// A captioned list of command rows. The chosen row's id comes back from ShowMenu and, after
// the menu has closed, reaches the owner as a menu command (wxEVT_MENU) with that id, so the
// page handles it like a menu entry. Escape and F10 cancel (5101); F11 cancels too, except the
// first one, which belongs to the key press that opened the menu.
class OptMenu : public KeypadDialog {
 public:
  OptMenu(wxWindow* owner, const wxString& title);
  ~OptMenu() override;

  // Appends a row; the id is the command id the owner receives.
  void AddItem(int id, const wxString& label);
  // Shows the menu with its first row selected and returns the chosen id or 5101. A menu
  // without items returns 5101 at once.
  int ShowMenu();

 protected:
  bool OnOwnKey(wxKeyEvent& event) override;
  void OnF10Key() override;

 private:
  void OnButton(wxCommandEvent& event);

  SettingsList* list_;
  // The rows are child windows and die with the dialog.
  std::vector<SettingButton*> items_;
  bool swallowF11_ = true;
  wxWindow* owner_;
};

// Edits one name: a text row "Name:" and the rows OK and Cancel. The caller sets the text
// before ShowModal; after 5100 it holds the name as typed, after 5101 it is unchanged. The
// text is not checked here: whoever makes a path of it checks it.
class EditTextDialog : public KeypadDialog {
 public:
  EditTextDialog(wxWindow* parent, const wxString& caption);

  void SetText(const wxString& text) { text_ = text; }
  const wxString& GetText() const { return text_; }

  // Name row := text; the toolkit calls it when the dialog is shown.
  bool TransferDataToWindow() override;
  // Text := name row.
  bool TransferDataFromWindow() override;
  // Always true: the dialog checks nothing. The name row's field filters what is typed into
  // it; its check must not hold back, with a stock message box, a name that arrived through
  // the on-screen keyboard.
  bool Validate() override { return true; }

 private:
  wxString text_;
};

// The descendant of `window` (or the window itself) with the id, each helper finding it
// first. An unknown id (or a null window) gives null, an empty label, false; the setters then
// do nothing.
wxWindow* GetChildById(wxWindow* window, int id);
void EnableWindowById(wxWindow* window, int id, bool enable);
bool IsWindowEnabledById(wxWindow* window, int id);
wxString GetLabelById(wxWindow* window, int id);
void SetLabelById(wxWindow* window, int id, const wxString& label);
