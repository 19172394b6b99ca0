// The application's one top-level window: the page manager with its four tabbed categories and
// their 22 pages, the status bar and the frame-wide font. Once shown it is the target of the UI
// message server and turns every worker event into a page hook, a status-bar text or a dialog;
// it answers the sequencer's measure-error questions while it lives. It catches the keypad's
// global keys (exit, progress page, power-off) before any window inside it sees them.
// GUI thread only.
#pragma once

#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

class AppEventRelay;
class PageMgr;
class StatusBar;
class ZulEvent;
class wxCommandEvent;
class wxKeyEvent;
class wxShowEvent;

// Window ids of the categories.
constexpr int kProjectsCategoryId = 7018;
constexpr int kSettingsCategoryId = 7022;
constexpr int kMeasureCategoryId = 7023;
constexpr int kInstrumentCategoryId = 7055;
// The frame's size before it is shown full screen, and the least size of a desktop window.
constexpr int kMainFrameWidth = 640;
constexpr int kMainFrameHeight = 480;

// One page slot of the frame: where it stands, its window id, title and icons. Pages still to
// come hold a placeholder with these.
struct MainFramePageSlot {
  int categoryId;
  int windowId;
  int titleTextId;
  const char* menuIcon;
  const char* tabIcon;
  bool flag;
};
// The 22 slots in category order, each category's pages in selection order.
const std::vector<MainFramePageSlot>& MainFramePageSlots();

// The whole number a worker event carries as a double: below 0, or not finite, counts as 0 (and
// a value beyond the range of an unsigned integer as its largest).
unsigned EventValueAsCount(double value);

// The exit command that the console's quit queues on the frame: a menu command with that id.
wxEvent* MakeExitCommand(int id, int arg);

// The modal dialogs whose modal loops run, told by the toolkit as each one opens and returns.
// Once the program ends, a dialog that opens is answered at once with its escape answer.
class OpenModalDialogs : public wxModalDialogHook {
 public:
  void AnswerNewOnesAtOnce() { answerAtOnce_ = true; }
  // Ends the innermost open dialog with its escape answer; true while any has not returned.
  bool EndInnermost();
  size_t Count() const { return open_.size(); }

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  std::vector<wxDialog*> open_;
  bool answerAtOnce_ = false;
};

class MainFrame : public wxFrame {
 public:
  explicit MainFrame(const wxString& title);
  ~MainFrame() override;

  PageMgr* GetPageMgr() const { return pageMgr_; }
  StatusBar* GetZulStatusBar() const { return statusBar_; }
  // The text last written to the status bar's first field by progress, electrode test or
  // show-window.
  const wxString& GetStatusTextField() const { return statusText_; }
  bool IsFirstShowPending() const { return firstShow_; }

  // The measure start of the frame: the electric-shock warning, then under the Instrument
  // lock a new session with the instrument's settings and the request to the manager.
  // Nothing without an open project.
  void StartMeasuring();
  void PauseMeasuring();
  void UpdateHeaders();

 private:
  void OnShow(wxShowEvent& event);
  void OnExitCommand(wxCommandEvent& event);
  void OnCloseWindow(wxCloseEvent& event);
  // F4, F10 and F12 from whichever window of the frame has the focus.
  void OnCharHook(wxKeyEvent& event);
  // Whatever disabled or hid the window that had the keyboard (a page's rows greyed while
  // measuring), the shown page takes it back, so that the page keys still act.
  void OnIdle(wxIdleEvent& event);
  void KeepKeyboard();
  void OnReserved(ZulEvent& event);
  void OnStatusLevel(ZulEvent& event);
  void OnResultStored(ZulEvent& event);
  void OnDataChanged(ZulEvent& event);
  void OnProjectChanged(ZulEvent& event);
  void OnTaskChanged(ZulEvent& event);
  void OnPhaseChanged(ZulEvent& event);
  void OnMeasuring(ZulEvent& event);
  void OnTxStopState(ZulEvent& event);
  void OnLogRecord(ZulEvent& event);
  void OnProgress(ZulEvent& event);
  void OnElectrodeTestProgress(ZulEvent& event);
  void OnShowWindow(ZulEvent& event);
  void OnMeasureError(ZulEvent& event);
  // F12: the shut-down question, the stop of a running measurement and power-off.
  void PowerOff();
  void SetStatusField(const wxString& text);

  // Forgets the count of a stopped run that a restart could continue.
  void ForgetStoppedRun();

  PageMgr* pageMgr_ = nullptr;
  StatusBar* statusBar_ = nullptr;
  wxString statusText_;
  // The progress count goes on across a stop and a restart of the same task: the restarted run
  // counts only the data points it has left, so the points done before are added.
  int pointsDoneBefore_ = 0;
  int runTotal_ = 0;
  int runLeft_ = 0;
  bool awaitingFirstProgress_ = false;
  bool stoppedRunMayContinue_ = false;
  bool firstShow_ = true;
  // The dialogs the exit command has to end first, and the timer that brings it back once they
  // have returned.
  OpenModalDialogs openDialogs_;
  wxTimer exitRetry_;
  // Whether the frame registered as the answerer of measure errors (at its first show).
  bool answersMeasureErrors_ = false;
  // Hands the worker events to the dialogs and pages that follow them, before the frame's own
  // handlers see them.
  std::unique_ptr<AppEventRelay> relay_;
};
