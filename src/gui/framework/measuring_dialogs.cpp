// Measure-error, pause and electric-shock dialogs (see measuring_dialogs.h).
#include "gui/framework/measuring_dialogs.h"

#include <wx/artprov.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <vector>

#include "core/message.h"
#include "core/translation.h"
#include "gui/framework/app_event_listeners.h"
#include "gui/framework/dialog_look.h"
#include "gui/framework/dialogs.h"
#include "gui/framework/fonts.h"
#include "gui/framework/instrument_session.h"

namespace {

constexpr unsigned kAllChoices = MEASURE_ERROR_STOP | MEASURE_ERROR_ACCEPT | MEASURE_ERROR_RETRY |
                                 MEASURE_ERROR_ACCEPT_ALL_SIMILAR;
// The measure-error text field before the layout fits it, and its least height.
const wxSize kErrorTextInitialSize(-1, 250);
constexpr int kMinErrorTextHeight = 48;

// Frame of the pause and warning dialogs: no entry of their own in the task bar.
constexpr long kMeasuringDialogFrame =
    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxFRAME_NO_TASKBAR;
const wxSize kPauseDialogSize(600, 200);
const wxSize kWarningDialogSize(600, -1);
// Pause dialog margins: around the dialog, beside the sign, above the sign, between the texts.
constexpr int kPauseMargin = 12;
constexpr int kPauseSignGap = 24;
constexpr int kPauseSignTop = 6;
constexpr int kPauseTextGap = 16;
// Warning dialog borders: between its parts, and on either side of its narrow row list.
constexpr int kWarningBorder = 5;
constexpr int kWarningRowsBorder = 150;

// Text ids.
constexpr int kOkText = 78;
constexpr int kCancelText = 79;
constexpr int kWarningText = 103;
constexpr int kWarningHeadingText = 105;
constexpr int kShockWarningTitleText = 127;
constexpr int kHighVoltageText = 128;
constexpr int kStopMeasuringText = 129;
constexpr int kStoppingText = 176;
constexpr int kStartingText = 205;
constexpr int kResumeMeasuringText = 206;
constexpr int kStoppedText = 207;
constexpr int kPauseTitleText = 208;
constexpr int kRunningText = 209;

// Phase kind "Done": the restarted measurement has finished its first phase.
constexpr int kPhaseKindDone = 2;
// zulEVT_MEASURING number of a started measurement.
constexpr int kMeasuringStarted = 1;

// A read-only text that the keypad never lands on, so the rows keep the focus.
class UnfocusableText : public wxTextCtrl {
 public:
  using wxTextCtrl::wxTextCtrl;
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }
};

// The width of an image, 0 for one that could not be read.
int BitmapWidth(const wxBitmap& bitmap) { return bitmap.IsOk() ? bitmap.GetWidth() : 0; }

wxBitmap StateSign(bool play) {
  return wxArtProvider::GetBitmap(
      play ? "zulART_MISC_DIALOG_PLAY_SYMBOL" : "zulART_MISC_DIALOG_PAUSE_SYMBOL", wxART_OTHER);
}

struct ChoiceRow {
  int bit;
  const char* label;
};
// The order in which the choices are shown; the labels are not translated.
constexpr ChoiceRow kChoiceRows[] = {
    {MEASURE_ERROR_STOP, "Stop measuring"},
    {MEASURE_ERROR_RETRY, "Try again"},
    {MEASURE_ERROR_ACCEPT, "Accept this and continue"},
    {MEASURE_ERROR_ACCEPT_ALL_SIMILAR, "Accept this and all similar and continue"},
};

}  // namespace

// ---------------------------------------------------------------------------------------
// MeasureErrorDialog

MeasureErrorDialog::MeasureErrorDialog(wxWindow* parent, const wxString& message,
                                       const wxString& caption, unsigned choiceMask, int style,
                                       const wxPoint& position, const wxSize& size)
    : KeypadDialog(parent, caption, position, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      style_(style),
      choiceMask_((choiceMask & kAllChoices) != 0 ? choiceMask : kAllChoices) {
  auto* text = new UnfocusableText(this, wxID_ANY, message, wxDefaultPosition,
                                   kErrorTextInitialSize, wxTE_MULTILINE | wxTE_READONLY);
  text->SetMinSize(wxSize(-1, kMinErrorTextHeight));
  SettingsList* list = NewDialogButtonList(this, 0);
  std::vector<SettingsBase*> rows;
  for (const ChoiceRow& choice : kChoiceRows) {
    if (choiceMask_ & choice.bit) rows.push_back(NewDialogButton(list, choice.bit, choice.label));
  }
  SetDialogRows(list, rows);
  LayOutMessageDialog(this, style_, text, wxEXPAND | wxFIXED_MINSIZE | wxRIGHT, list, size);
  // Also the answer when the program ends while the question is open.
  SetEscapeId(MEASURE_ERROR_STOP);
  Bind(wxEVT_BUTTON, &MeasureErrorDialog::OnButton, this);
}

void MeasureErrorDialog::OnF10Key() { AcceptIfValid(MEASURE_ERROR_ACCEPT); }

void MeasureErrorDialog::OnButton(wxCommandEvent& event) {
  for (const ChoiceRow& choice : kChoiceRows) {
    if (event.GetId() == choice.bit) {
      Leave(choice.bit);
      return;
    }
  }
  event.Skip();
}

// ---------------------------------------------------------------------------------------
// PauseDialog

PauseDialog::PauseDialog(wxWindow* parent, bool preselectStop)
    : KeypadDialog(parent, Translate(kPauseTitleText), wxDefaultPosition, kPauseDialogSize,
                   kMeasuringDialogFrame),
      preselectStop_(preselectStop) {
  statusText_ = new wxStaticText(this, kStatusTextId, Translate(kStoppingText));
  gauge_ = new wxGauge(this, kGaugeId, 1, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
  sign_ = new wxStaticBitmap(this, kSignId, StateSign(false));

  statusWidth_ = kPauseDialogSize.GetWidth() - 3 * kPauseMargin - kPauseSignGap -
                 BitmapWidth(sign_->GetBitmap());
  SetStatus(Translate(kStoppingText));

  auto* outer = new wxBoxSizer(wxHORIZONTAL);
  outer->Add(kPauseMargin, kPauseMargin);
  outer->Add(sign_, 0, wxTOP, kPauseSignTop);
  outer->Add(kPauseSignGap, kPauseSignGap);
  auto* inner = new wxBoxSizer(wxVERTICAL);
  inner->Add(kPauseTextGap, kPauseTextGap);
  inner->Add(statusText_, 0, wxEXPAND);
  inner->Add(kPauseTextGap, kPauseTextGap);
  inner->Add(gauge_, 0, wxEXPAND | wxRESERVE_SPACE_EVEN_IF_HIDDEN);
  inner->Add(kPauseTextGap, kPauseTextGap);
  inner->AddStretchSpacer(50);
  buttonList_ = NewDialogButtonList(this, kButtonListId);
  std::vector<SettingsBase*> rows = {
      NewDialogButton(buttonList_, kResumeRowId, Translate(kResumeMeasuringText)),
      NewDialogButton(buttonList_, kStopRowId, Translate(kStopMeasuringText))};
  // Rows that are disabled at once (a measurement is to be stopped first) show no selection
  // until the stop has taken effect.
  InstrumentSession& control = GetSession();
  const bool measuring = control.IsMeasuring();
  SetDialogRows(buttonList_, rows, measuring ? -1 : 0);
  inner->Add(buttonList_, 0, wxEXPAND | wxLEFT | wxRIGHT, 0);
  outer->Add(inner, 1, wxEXPAND | wxRIGHT, kPauseMargin);
  outer->Add(kPauseMargin, kPauseMargin);
  SetSizer(outer);
  if (parent != nullptr) Centre(wxBOTH);

  Bind(wxEVT_BUTTON, &PauseDialog::OnButton, this);
  Bind(wxEventTypeTag<ZulEvent>(zulEVT_MEASURING), &PauseDialog::OnMeasuring, this);
  Bind(wxEventTypeTag<ZulEvent>(zulEVT_PHASE_CHANGED), &PauseDialog::OnPhaseChanged, this);
  Bind(wxEventTypeTag<ZulEvent>(zulEVT_PROGRESS), &PauseDialog::OnProgress, this);
  ListenToAppEvents(this);

  if (measuring) {
    stopping_ = true;
    control.StopMeasuring();
    ShowGauge(true);
    buttonList_->Enable(false);
  } else {
    SetStatus(Translate(kStoppedText));
    ShowGauge(false);
    buttonList_->Enable(true);
    buttonList_->SelectFirst();
  }
}

PauseDialog::~PauseDialog() { StopListeningToAppEvents(this); }

void PauseDialog::OnF10Key() { Resume(); }

void PauseDialog::OnButton(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kStopRowId:
      EndIfModal(wxID_CANCEL);
      break;
    case wxID_OK:
      EndIfModal(wxID_OK);
      break;
    case kResumeRowId:
      Resume();
      break;
    default:
      event.Skip();
  }
}

void PauseDialog::OnMeasuring(ZulEvent& event) {
  if (event.number == kMeasuringStarted && stopping_) {
    // The start of the very run this dialog is stopping, announced late (the run had just
    // begun when F10 came): its stop follows. Taken as a restart, it would leave the dialog
    // with the restart's one row "OK" once stopped, answering "resumed" for a run that is not.
    event.Skip();
    return;
  }
  stopping_ = false;
  if (event.number == kMeasuringStarted) {
    SetSign(true);
    SetStatus(Translate(kRunningText));
    // Enabled before the new row is made and focused: a row made in a disabled list is drawn
    // grey, and a focus given to it there does not arrive.
    buttonList_->Enable(true);
    buttonList_->ClearRows();
    std::vector<SettingsBase*> rows = {NewDialogButton(buttonList_, wxID_OK, Translate(kOkText))};
    buttonList_->SetRows(rows, 0);
    buttonList_->Layout();
    restarted_ = true;
  } else {
    SetSign(false);
    SetStatus(Translate(kStoppedText));
    buttonList_->Enable(true);
    buttonList_->SetFocus();
    if (preselectStop_) {
      buttonList_->SelectLast();
    } else {
      buttonList_->SelectFirst();
    }
  }
  ShowGauge(false);
  event.Skip();
}

void PauseDialog::OnPhaseChanged(ZulEvent& event) {
  if (gauge_->IsShown()) gauge_->Pulse();
  if (restarted_ && event.number == kPhaseKindDone) EndIfModal(wxID_OK);
  event.Skip();
}

void PauseDialog::OnProgress(ZulEvent& event) {
  event.Skip();
  // Progress events are never merged, unlike phase events: the first one after the restart
  // tells how many data points the run has left, a lower count that one of them is done.
  if (!resumeRequested_) return;
  if (leftAtRestart_ < 0) {
    leftAtRestart_ = event.number;
  } else if (restarted_ && event.number < leftAtRestart_) {
    EndIfModal(wxID_OK);
  }
}

void PauseDialog::Resume() {
  InstrumentSession& session = GetSession();
  if (session.IsMeasuring()) return;
  resumeRequested_ = true;
  leftAtRestart_ = -1;
  session.RestartMeasuring();
  ShowGauge(true);
  SetStatus(Translate(kStartingText));
  buttonList_->Enable(false);
  KeepKeyboard();
}

void PauseDialog::SetSign(bool play) {
  showsPlay_ = play;
  sign_->SetBitmap(StateSign(play));
}

void PauseDialog::SetStatus(const wxString& text) {
  statusText_->SetLabel(WrapText(this, text, statusWidth_));
}

void PauseDialog::ShowGauge(bool show) {
  gauge_->Show(show);
  Layout();
}

void PauseDialog::EndIfModal(int result) {
  if (IsModal()) EndModal(result);
}

// ---------------------------------------------------------------------------------------
// ElectricWarningDialog

ElectricWarningDialog::ElectricWarningDialog(wxWindow* parent)
    : KeypadDialog(parent, Translate(kShockWarningTitleText), wxDefaultPosition, kWarningDialogSize,
                   kMeasuringDialogFrame) {
  SetAffirmativeId(wxID_OK);
  SetEscapeId(wxID_CANCEL);

  // The texts are wrapped to the dialog's width: the long warning would otherwise make it
  // wider than the screen.
  const int width = kWarningDialogSize.GetWidth();
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* headingRow = new wxBoxSizer(wxHORIZONTAL);
  auto* sign = new wxStaticBitmap(
      this, wxID_ANY, wxArtProvider::GetBitmap("zulART_MISC_WARNING_GENERAL_DIALOG", wxART_OTHER));
  headingRow->Add(sign);
  auto* headingColumn = new wxBoxSizer(wxVERTICAL);
  auto* heading = new wxStaticText(this, wxID_ANY, Translate(kWarningHeadingText));
  heading->SetFont(GuiFont(kWarningHeadingFontPx));
  headingColumn->Add(heading);
  headingColumn->Add(kWarningBorder, kWarningBorder);
  const int besideSign = width - 3 * kWarningBorder - BitmapWidth(sign->GetBitmap());
  headingColumn->Add(
      new wxStaticText(this, wxID_ANY, WrapText(this, Translate(kHighVoltageText), besideSign)), 0,
      wxTOP, kWarningBorder);
  headingRow->Add(headingColumn, 0, wxLEFT, kWarningBorder);
  top->Add(headingRow, 0, wxALL, kWarningBorder);

  auto* body = new wxBoxSizer(wxVERTICAL);
  auto* warning = new wxStaticText(
      this, wxID_ANY, WrapText(this, Translate(kWarningText), width - 2 * kWarningBorder));
  body->Add(warning, 1, wxEXPAND | wxTOP | wxBOTTOM, kWarningBorder);
  SettingsList* list = NewDialogButtonList(this, 0);
  std::vector<SettingsBase*> rows = {NewDialogButton(list, wxID_OK, Translate(kOkText)),
                                     NewDialogButton(list, wxID_CANCEL, Translate(kCancelText))};
  SetDialogRows(list, rows);
  body->Add(list, 0, wxEXPAND | wxLEFT | wxRIGHT, kWarningRowsBorder);
  top->Add(body, 0, wxEXPAND | wxALL, kWarningBorder);

  SetSizer(top);
  top->SetSizeHints(this);
  if (parent != nullptr) Centre(wxBOTH);

  Bind(wxEVT_BUTTON, &ElectricWarningDialog::OnButton, this);
}

void ElectricWarningDialog::OnF10Key() { Leave(wxID_OK); }

void ElectricWarningDialog::OnButton(wxCommandEvent& event) {
  if (event.GetId() == wxID_OK || event.GetId() == wxID_CANCEL) {
    Leave(event.GetId());
  } else {
    event.Skip();
  }
}

// ---------------------------------------------------------------------------------------
// Runners

namespace {
int ShowThenRefocus(wxDialog& dialog, wxWindow* parent) {
  const int result = dialog.ShowModal();
  if (parent != nullptr) parent->SetFocus();
  return result;
}
}  // namespace

bool RunPauseDialog(wxWindow* parent, bool preselectStop) {
  PauseDialog dialog(parent, preselectStop);
  return ShowThenRefocus(dialog, parent) == wxID_OK;
}

bool RunElectricWarning(wxWindow* parent) {
  if (!GetSession().IsTransmitterNeeded()) return true;
  OperatorDialogScope operatorDialog;
  ElectricWarningDialog dialog(parent);
  return ShowThenRefocus(dialog, parent) == wxID_OK;
}

std::optional<InstrumentSession::MeasuringStartAnswer> StartMeasuringAfterWarning(
    wxWindow* parent, MeasuringStart from, const wxString& preparing) {
  using Outcome = InstrumentSession::MeasuringStartAnswer::Outcome;
  InstrumentSession::MeasuringStartAnswer answer;
  {
    // Marked before the warning opens and until the start is posted: a console line that
    // comes meanwhile, even as the OK is being handled, is refused rather than changing the
    // task, the station or the project under the operator's decision, or starting a run of
    // its own that this start would then be refused by.
    OperatorDialogScope operatorDialog;
    if (!RunElectricWarning(parent)) return std::nullopt;
    if (!preparing.empty()) wxLogStatus(preparing);
    answer = GetSession().StartMeasuring(from);
  }
  switch (answer.outcome) {
    case Outcome::kMeasuring:
      NotifyMeasurementRunning(parent);
      break;
    case Outcome::kHeld:
      wxLogStatus(answer.reason);
      break;
    case Outcome::kAsked:
    case Outcome::kNothing:
      break;
  }
  return answer;
}
