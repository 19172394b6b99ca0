// The dialogs between the operator and a running measurement: the choice after a measuring
// error, the pause that stops a measurement and offers to resume it, and the electric-shock
// warning before current is driven. They look like the message dialogs (white, bold, keypad
// rows) and run on the GUI thread; they reach the measurement manager only through the
// installed measuring control.
#pragma once

#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <optional>

#include "core/ui_message_server.h"
#include "gui/framework/instrument_session.h"
#include "gui/framework/keypad_dialog.h"

class SettingsList;

// The choices are the operator's answers of the measure-error exchange (1, 2, 4, 8), each
// also its row's window id and the dialog's result. Rows in the order Stop, Try again, Accept,
// Accept all similar, each when its bit is in the mask; a mask without any of the four offers all
// of them. Escape answers 1 and F10 answers 2 whatever the mask offers. The sign follows the icon
// bits of the style as in ZulDialog.
class MeasureErrorDialog : public KeypadDialog {
 public:
  MeasureErrorDialog(wxWindow* parent, const wxString& message, const wxString& caption,
                     unsigned choiceMask, int style, const wxPoint& position = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);

  unsigned GetChoiceMask() const { return choiceMask_; }

 protected:
  void OnF10Key() override;

 private:
  void OnButton(wxCommandEvent& event);

  int style_;
  unsigned choiceMask_;
};

// Stops a running measurement, waits for it to stop and offers to resume it. States:
// Stopping (opened while measuring: stop requested, gauge shown, rows disabled), Stopped
// (rows "Resume Measuring" and "Stop Measuring"), Starting (restart posted, gauge shown, rows
// disabled), Running (one row "OK"). It follows the measurement through the measuring,
// phase-changed and progress events that reach the application's event handler (relayed to it,
// app_event_listeners.h). Ends with 5100 once the restarted measurement has finished its first
// measure (a "Done" phase, or, since phase events are merged when they come fast, a progress
// event with fewer data points left than at the restart) or on "OK"; with 5101 on Escape or "Stop
// Measuring". While it is open the instrument is the operator's: the console refuses to change
// the task or the project under the run it paused, which Resume goes on with.
class PauseDialog : public KeypadDialog {
 public:
  // Window ids of the rows and controls.
  static constexpr int kSignId = 0;
  static constexpr int kGaugeId = 1;
  static constexpr int kStatusTextId = 2;
  static constexpr int kResumeRowId = 3;
  static constexpr int kStopRowId = 4;
  static constexpr int kButtonListId = 5;

  PauseDialog(wxWindow* parent, bool preselectStop);
  ~PauseDialog() override;

  bool IsRestarted() const { return restarted_; }
  wxStaticText* GetStatusText() const { return statusText_; }
  wxGauge* GetGauge() const { return gauge_; }
  SettingsList* GetButtonList() const { return buttonList_; }
  // True while the sign shows the play symbol (the measurement runs again).
  bool ShowsPlaySymbol() const { return showsPlay_; }

 protected:
  void OnF10Key() override;

 private:
  void OnButton(wxCommandEvent& event);
  void OnMeasuring(ZulEvent& event);
  void OnPhaseChanged(ZulEvent& event);
  void OnProgress(ZulEvent& event);
  void Resume();
  // The status text, wrapped to the dialog's width.
  void SetStatus(const wxString& text);
  void SetSign(bool play);
  void ShowGauge(bool show);
  // Ends the modal loop unless it has already been ended (events may arrive in a burst).
  void EndIfModal(int result);

  wxStaticText* statusText_;
  wxGauge* gauge_;
  wxStaticBitmap* sign_;
  SettingsList* buttonList_;
  int statusWidth_ = 0;
  bool preselectStop_;
  // The stop this dialog asked for has not been reported yet.
  bool stopping_ = false;
  bool restarted_ = false;
  // A restart was asked for; the data points its run had left when it reported first.
  bool resumeRequested_ = false;
  int leftAtRestart_ = -1;
  bool showsPlay_ = false;
  OperatorDialogScope operatorDialog_;
};

// The warning before current is driven: OK (F10) answers 5100, Cancel (Escape) 5101.
class ElectricWarningDialog : public KeypadDialog {
 public:
  explicit ElectricWarningDialog(wxWindow* parent);

 protected:
  void OnF10Key() override;

 private:
  void OnButton(wxCommandEvent& event);
};

// Shows the pause dialog modally, gives the focus back to the parent; true when measuring was
// resumed.
bool RunPauseDialog(wxWindow* parent, bool preselectStop);
// True when measuring may start: at once, without a dialog, when the acquisition settings
// drive no current; otherwise when the operator accepts the warning. The warning is an
// operator's dialog: while it is open the console changes nothing and starts no run.
bool RunElectricWarning(wxWindow* parent);
// A start from the keys: the electric-shock warning, then the start, which the engine decides
// where it is posted. The instrument stays the operator's from the warning until the run is
// asked for, so that the run is the one the operator confirmed, on the task and station on the
// screen. `preparing`, when given, is shown in the status line as the start is asked. A start
// refused because a run goes on shows the measuring notice; one refused because runs are held
// off shows why in the status line. None when the operator declined the warning.
std::optional<InstrumentSession::MeasuringStartAnswer> StartMeasuringAfterWarning(
    wxWindow* parent, MeasuringStart from, const wxString& preparing = wxString());
