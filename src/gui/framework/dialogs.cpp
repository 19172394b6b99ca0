// Message and question dialogs, the progress dialog and the helper questions (see dialogs.h).
#include "gui/framework/dialogs.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <vector>

#include "core/translation.h"
#include "core/ui_message_server.h"
#include "gui/framework/dialog_look.h"
#include "gui/framework/instrument_session.h"

namespace {

// Window id of a message dialog's text.
constexpr int kMessageTextId = 1;
// A message is never shown lower than this, so a one-line text keeps some air around it.
constexpr int kMinMessageHeight = 48;
// The text field of long messages before the layout fits it.
const wxSize kTextMessageInitialSize(600, 250);
// Width of the helper questions and notices; their height follows the layout.
const wxSize kHelperDialogSize(300, -1);

constexpr int kButtonBits = wxYES | wxNO | wxOK | wxCANCEL;

// Dialog styles of the helpers.
constexpr int kYesNoStyle = wxYES_NO | wxICON_QUESTION;
constexpr int kErrorStyle = wxOK | wxICON_ERROR;
constexpr int kWarningStyle = wxOK | wxICON_WARNING;

// Text ids of the row labels.
constexpr int kYesText = 169;
constexpr int kNoText = 100;
constexpr int kOkText = 78;
constexpr int kCancelText = 79;

constexpr long kMessageDialogFrame = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER;

int WithButton(int style) { return (style & kButtonBits) != 0 ? style : style | wxOK; }

// The rows' list of the style's answers, the first one selected, or No or Cancel when the style
// makes that the default: a question whose Yes does something that cannot be taken back opens
// on the harmless answer.
SettingsList* RowsForStyle(wxWindow* dialog, int style) {
  SettingsList* list = NewDialogButtonList(dialog, 0);
  std::vector<SettingsBase*> rows;
  int selected = 0;
  if (style & (wxYES | wxNO)) {
    rows.push_back(NewDialogButton(list, wxID_YES, Translate(kYesText)));
    if (style & wxNO_DEFAULT) selected = static_cast<int>(rows.size());
    rows.push_back(NewDialogButton(list, wxID_NO, Translate(kNoText)));
  }
  if (style & wxOK) rows.push_back(NewDialogButton(list, wxID_OK, Translate(kOkText)));
  if (style & wxCANCEL) {
    if (style & wxCANCEL_DEFAULT) selected = static_cast<int>(rows.size());
    rows.push_back(NewDialogButton(list, wxID_CANCEL, Translate(kCancelText)));
  }
  SetDialogRows(list, rows, selected);
  return list;
}

ZulProgressDialog* currentProgressDialog = nullptr;

int AskHelper(wxWindow* parent, const wxString& text, int captionId, int style) {
  ZulDialog dialog(parent, text, Translate(captionId), style, wxDefaultPosition, kHelperDialogSize);
  return dialog.ShowModal();
}

bool AskYesNo(wxWindow* parent, const wxString& text, int captionId) {
  return AskHelper(parent, text, captionId, kYesNoStyle) == wxID_YES;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// ZulDialog

ZulDialog::ZulDialog(wxWindow* parent, const wxString& message, const wxString& caption, int style,
                     const wxPoint& position, const wxSize& size)
    : KeypadDialog(parent, caption, position, wxDefaultSize, kMessageDialogFrame),
      message_(message),
      style_(WithButton(style)) {
  // Wrapped to the dialog's width (the screen's without one), so that a long line never makes
  // the dialog wider than asked.
  const int width = size.GetWidth() != -1 ? size.GetWidth() : MaxDialogSize().GetWidth();
  auto* text =
      new wxStaticText(this, kMessageTextId, WrapText(this, message, MessageWidth(width, style_)));
  if (text->GetSize().GetHeight() < kMinMessageHeight) {
    text->SetMinSize(wxSize(-1, kMinMessageHeight));
  }
  LayOutMessageDialog(this, style_, text, wxALIGN_CENTER | wxRIGHT, RowsForStyle(this, style_),
                      size);
  SetEscapeId(MessageDialogEscapeAnswer(style_));
  Bind(wxEVT_BUTTON, &ZulDialog::OnButton, this);
}

ZulDialog::~ZulDialog() = default;

void ZulDialog::OnF10Key() {
  if (const int answer = MessageDialogF10Answer(style_)) AcceptIfValid(answer);
}

void ZulDialog::OnButton(wxCommandEvent& event) { MessageDialogButton(this, event); }

// ---------------------------------------------------------------------------------------
// ZulTextMessageDialog

ZulTextMessageDialog::ZulTextMessageDialog(wxWindow* parent, const wxString& message,
                                           const wxString& caption, int style,
                                           const wxPoint& position, const wxSize& size)
    : KeypadDialog(parent, caption, position, wxDefaultSize, kMessageDialogFrame),
      style_(WithButton(style)) {
  // Narrower than its usual width where the screen leaves less; the text scrolls sideways.
  const wxSize initial(std::min(kTextMessageInitialSize.GetWidth(),
                                MessageWidth(MaxDialogSize().GetWidth(), style_)),
                       kTextMessageInitialSize.GetHeight());
  auto* text = new wxTextCtrl(this, wxID_ANY, message, wxDefaultPosition, initial,
                              wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
  text->SetMinSize(wxSize(-1, kMinMessageHeight));
  LayOutMessageDialog(this, style_, text, wxEXPAND | wxFIXED_MINSIZE | wxRIGHT,
                      RowsForStyle(this, style_), size);
  SetEscapeId(MessageDialogEscapeAnswer(style_));
  Bind(wxEVT_BUTTON, &ZulTextMessageDialog::OnButton, this);
}

ZulTextMessageDialog::~ZulTextMessageDialog() = default;

void ZulTextMessageDialog::OnF10Key() {
  if (const int answer = MessageDialogF10Answer(style_)) AcceptIfValid(answer);
}

void ZulTextMessageDialog::OnButton(wxCommandEvent& event) { MessageDialogButton(this, event); }

// ---------------------------------------------------------------------------------------
// ZulProgressDialog

ZulProgressDialog::ZulProgressDialog(const wxString& title, const wxString& message, int maximum,
                                     wxWindow* parent, int style)
    : wxProgressDialog(title, message, maximum, parent, style) {
  Bind(wxEVT_ACTIVATE, [](wxActivateEvent& event) {
    event.Skip();
    if (!event.GetActive()) KeepNewestDialogOnTopLater();
  });
  // Shown by the toolkit's constructor, which knows nothing of ours.
  if (IsShown()) {
    NoteDialogShown(this);
    TakeKeyboard();
  }
}

ZulProgressDialog::~ZulProgressDialog() {
  if (registered_) currentProgressDialog = nullptr;
  // Gone at once: hidden first, so that the keyboard comes back.
  if (IsShown()) Hide();
  NoteDialogHidden(this);
}

bool ZulProgressDialog::Show(bool show) {
  if (!show) {
    // The windows it disabled first: a disabled window cannot take the keyboard back. Their
    // enabling lies with the toolkit's dialog, which does it once whoever asks first.
    ReenableOtherWindows();
  }
  const bool changed = wxProgressDialog::Show(show);
  if (changed) {
    if (show) {
      NoteDialogShown(this);
      TakeKeyboard();
    } else {
      NoteDialogHidden(this);
      GiveKeyboardBack(keyboardBefore.get(), GetParent());
    }
  }
  return changed;
}

bool ZulProgressDialog::Update(int value, const wxString& message, bool* skip) {
  CancelOnQuit();
  return wxProgressDialog::Update(value, message, skip);
}

bool ZulProgressDialog::Pulse(const wxString& message, bool* skip) {
  CancelOnQuit();
  return wxProgressDialog::Pulse(message, skip);
}

void ZulProgressDialog::CancelOnQuit() {
  // A quit may be handled inside this update's yield (the exit command, a signal read from its
  // pipe); what keeps the frame for the wait behind the dialog is the exit command's check for
  // a registered progress dialog, which holds the close off until this one is gone. The wait
  // ends here first, as after the Cancel.
  if (IsQuitRequested() && HasPDFlag(wxPD_CAN_ABORT) && !WasCancelled()) Close();
}

void ZulProgressDialog::TakeKeyboard() {
  // Without a window manager the dialog raises itself to take the keyboard. And the focus moves
  // into it: the toolkit may go on counting the window below as focused after disabling it took
  // its focus, and a composite window (a list) then ignores the request that gives it back.
  Raise();
  SetFocus();
}

ZulProgressDialog* ZulProgressDialog::Register() {
  currentProgressDialog = this;
  registered_ = true;
  return this;
}

ZulProgressDialog* GetCurrentProgressDialog() { return currentProgressDialog; }

// ---------------------------------------------------------------------------------------
// Helper questions and notices. The numbers are text ids of the translation table: the
// message, then the caption.

bool ConfirmShutdown(wxWindow* parent) { return AskYesNo(parent, Translate(167), 168); }

bool ConfirmStopMeasuring(wxWindow* parent) { return AskYesNo(parent, Translate(124), 125); }

bool ConfirmStartMeasuring(wxWindow* parent) { return AskYesNo(parent, Translate(122), 123); }

bool ConfirmCalibrationReset(wxWindow* parent) { return AskYesNo(parent, Translate(172), 170); }

bool ConfirmCalibrationSave(wxWindow* parent) { return AskYesNo(parent, Translate(171), 170); }

void NotifyCopyWhileMeasuring(wxWindow* parent) {
  AskHelper(parent, Translate(153), 152, kErrorStyle);
}

bool RefuseIfMeasuring(wxWindow* parent) {
  if (!GetSession().IsMeasuring()) return false;
  NotifyMeasurementRunning(parent);
  return true;
}

void NotifyMeasurementRunning(wxWindow* parent) {
  AskHelper(parent, Translate(186), 185, kWarningStyle);
}

void NotifyTemplateDeleteFailed(wxWindow* parent, const wxString& name) {
  AskHelper(parent, TranslateFormat(234, "templatename", name), 235, kErrorStyle);
}

bool ConfirmTemplateDelete(wxWindow* parent, const wxString& name) {
  return AskYesNo(parent, TranslateFormat(233, "templatename", name), 232);
}

void NotifyTaskDeleteFailed(wxWindow* parent, const wxString& name) {
  AskHelper(parent, TranslateFormat(93, "taskname", name), 94, kErrorStyle);
}

bool ConfirmTaskDelete(wxWindow* parent, const wxString& name) {
  return AskYesNo(parent, TranslateFormat(91, "taskname", name), 92);
}

bool ConfirmOverwriteDirectory(wxWindow* parent, const wxString& dir) {
  return AskYesNo(parent, TranslateFormat(155, "targetDir", dir), 156);
}

void NotifyProjectDeleteFailed(wxWindow* parent, const wxString& name) {
  AskHelper(parent, TranslateFormat(50, "projectname", name), 51, kErrorStyle);
}

bool ConfirmProjectDelete(wxWindow* parent, const wxString& name) {
  return AskYesNo(parent, TranslateFormat(49, "projectname", name), 48);
}
