// Questions and notices: white modal dialogs of an optional sign, the message and keypad
// operated button rows, whose result is the toolkit id of the chosen row (5100 OK, 5101
// Cancel, 5103 Yes, 5104 No); the helper questions and notices that several pages ask; and the
// progress dialog that long operations on the GUI thread can find without being handed it.
// GUI thread only.
#pragma once

#include <wx/progdlg.h>
#include <wx/string.h>

#include "gui/framework/keypad_dialog.h"

// Plain message-box dialog. The style word is the toolkit's message-box flags: wxYES or wxNO
// add the rows Yes and No, wxOK the row OK, wxCANCEL the row Cancel (always in that order);
// the sign is that of the first of wxICON_EXCLAMATION, wxICON_QUESTION, wxICON_ERROR in the
// style, else none. A style with no button bit is taken as wxOK, so there is always a row to
// answer with. The first row is selected, or No with wxNO_DEFAULT, Cancel with
// wxCANCEL_DEFAULT. Escape answers 5101 (5104 when No is offered without Cancel); F10 answers
// Yes, else OK; Return on a row answers its id. The message is wrapped to the dialog's width
// (the screen's when none is given); the dialog is never larger than the screen.
class ZulDialog : public KeypadDialog {
 public:
  ZulDialog(wxWindow* parent, const wxString& message, const wxString& caption, int style,
            const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);
  ~ZulDialog() override;

  // The style word in force (with wxOK added when the caller gave no button bit).
  int GetMessageStyle() const { return style_; }
  // The message as given, before it was wrapped.
  const wxString& GetMessage() const { return message_; }

 protected:
  void OnF10Key() override;

 private:
  void OnButton(wxCommandEvent& event);

  wxString message_;
  int style_;
};

// The same dialog for long texts: the message stands in a scrollable read-only text field.
class ZulTextMessageDialog : public KeypadDialog {
 public:
  ZulTextMessageDialog(wxWindow* parent, const wxString& message, const wxString& caption,
                       int style, const wxPoint& position = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);
  ~ZulTextMessageDialog() override;

  int GetMessageStyle() const { return style_; }

 protected:
  void OnF10Key() override;

 private:
  void OnButton(wxCommandEvent& event);

  int style_;
};

// The window that had the keyboard before a progress dialog was made. A base of the dialog, so
// that it is noted before the toolkit's dialog disables the other windows, which loses their
// focus.
struct KeyboardBeforeProgress {
  KeyboardBeforeProgress() : keyboardBefore(KeyboardHolderOutside(nullptr)) {}
  wxWeakRef<wxWindow> keyboardBefore;
};

// The toolkit's progress dialog, which shows itself when made. It takes the keyboard then and
// gives it back when it is hidden or goes, as the keypad dialog base does, so that the keys
// act on the window below again. One registered dialog at a time is the current one; the
// destruction of a registered dialog clears the current pointer, whichever dialog it names.
class ZulProgressDialog : private KeyboardBeforeProgress, public wxProgressDialog {
 public:
  ZulProgressDialog(const wxString& title, const wxString& message, int maximum = 100,
                    wxWindow* parent = nullptr, int style = wxPD_APP_MODAL | wxPD_AUTO_HIDE);
  ~ZulProgressDialog() override;

  bool Show(bool show = true) override;
  // Once the program quits, an update of a dialog with a Cancel answers false, as after the
  // Cancel: the wait it shows ends, whatever made the quit.
  bool Update(int value, const wxString& message = wxEmptyString, bool* skip = nullptr) override;
  bool Pulse(const wxString& message = wxEmptyString, bool* skip = nullptr) override;

  ZulProgressDialog* Register();
  bool IsRegistered() const { return registered_; }

 private:
  void TakeKeyboard();
  // The toolkit's close takes the Cancel's way; a dialog without a Cancel refuses it.
  void CancelOnQuit();

  bool registered_ = false;
};

// The current progress dialog, or null.
ZulProgressDialog* GetCurrentProgressDialog();

// The questions and notices shared by the pages, each one ZulDialog 300 pixels wide. The
// questions answer true on Yes.
bool ConfirmShutdown(wxWindow* parent);
bool ConfirmStopMeasuring(wxWindow* parent);
bool ConfirmStartMeasuring(wxWindow* parent);
bool ConfirmCalibrationReset(wxWindow* parent);
bool ConfirmCalibrationSave(wxWindow* parent);
void NotifyCopyWhileMeasuring(wxWindow* parent);
// While a measurement runs: the notice, then true. Otherwise false at once, with no dialog.
bool RefuseIfMeasuring(wxWindow* parent);
// The notice alone: what the operator asked for cannot be done while a measurement runs.
void NotifyMeasurementRunning(wxWindow* parent);
void NotifyTemplateDeleteFailed(wxWindow* parent, const wxString& name);
bool ConfirmTemplateDelete(wxWindow* parent, const wxString& name);
void NotifyTaskDeleteFailed(wxWindow* parent, const wxString& name);
bool ConfirmTaskDelete(wxWindow* parent, const wxString& name);
bool ConfirmOverwriteDirectory(wxWindow* parent, const wxString& dir);
void NotifyProjectDeleteFailed(wxWindow* parent, const wxString& name);
bool ConfirmProjectDelete(wxWindow* parent, const wxString& name);
