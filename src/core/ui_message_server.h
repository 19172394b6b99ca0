// The bridge from worker messages to the GUI: the UI message server thread turns each
// message meant for the GUI into a ZulEvent queued on the current event target (the
// application object during start-up, the main window afterwards), so GUI code reacts in
// the GUI thread. The target is handed over under a lock, so a post never reaches a target
// that has just been replaced or cleared. Also the measure-error exchange between the
// sequencer and the operator.
#pragma once

#include <wx/event.h>
#include <wx/string.h>

#include <functional>
#include <memory>

#include "core/message.h"
#include "core/thread_holder.h"

// The 23 event types, allocated by RegisterZulEventTypes in this order.
extern wxEventType zulEVT_RESERVED_0;
extern wxEventType zulEVT_STATUS_LEVEL;
extern wxEventType zulEVT_RESULT_STORED;
extern wxEventType zulEVT_DATA_CHANGED;
extern wxEventType zulEVT_ELECTRODES_CHANGED;
extern wxEventType zulEVT_ACTION;
extern wxEventType zulEVT_DATAPOINTS_CHANGED;
extern wxEventType zulEVT_PROJECT_CHANGED;
extern wxEventType zulEVT_TASK_CHANGED;
extern wxEventType zulEVT_RESERVED_9;
extern wxEventType zulEVT_PHASE_CHANGED;
extern wxEventType zulEVT_LOG_RECORD;
extern wxEventType zulEVT_MEASURING;
extern wxEventType zulEVT_TX_STOP_STATE;
extern wxEventType zulEVT_PROGRESS;
extern wxEventType zulEVT_ELECTRODE_TEST_PROGRESS;
extern wxEventType zulEVT_GPS_STATUS;
extern wxEventType zulEVT_INIT_STEP2;
extern wxEventType zulEVT_MEASUREMGR_READY;
extern wxEventType zulEVT_RESERVED_19;
extern wxEventType zulEVT_SHOW_WINDOW;
extern wxEventType zulEVT_MEASURE_ERROR;
extern wxEventType zulEVT_NAVIGATE;

// Allocates the event types once; later calls change nothing.
void RegisterZulEventTypes();

// Window id every ZulEvent carries.
constexpr int kZulEventWindowId = 6999;

// Navigation numbers of zulEVT_NAVIGATE.
enum NavigateNumber {
  NAVIGATE_NEXT_PAGE = 7004,
  NAVIGATE_PREVIOUS_PAGE = 7005,
  NAVIGATE_NEXT_VIEW = 7007,
  NAVIGATE_PREVIOUS_VIEW = 7008,
};

class ZulEvent : public wxEvent {
 public:
  explicit ZulEvent(wxEventType type = wxEVT_NULL);
  ZulEvent(const ZulEvent& other) = default;

  wxEvent* Clone() const override { return new ZulEvent(*this); }
  wxEventCategory GetEventCategory() const override { return wxEVT_CATEGORY_THREAD; }
  // Copies the message's value and arg into value and number; nothing for null.
  void SetFromMessage(const Message* message);

  double value = 0;
  int number = 0;

 private:
  wxDECLARE_DYNAMIC_CLASS(ZulEvent);
};

// Builds the event that asks the GUI to close (a menu command with the given id and the
// integer argument). Menu commands live in the GUI library, so the GUI installs this;
// without one nothing is queued for the exit request.
using ExitCommandFactory = wxEvent* (*)(int id, int arg);
void SetExitCommandFactory(ExitCommandFactory factory);
ExitCommandFactory GetExitCommandFactory();

// The program is on its way out: a quit asked for (the console's Q, the exit command, the
// window's close, a terminating signal) or its shut-down begun. What waits on the operator then
// ends as its cancel ends it. Noted from any thread, and from a signal handler (a lock-free
// atomic store); a program never clears it.
void NoteQuitRequested();
bool IsQuitRequested();
// A new run in the same process (the next test) starts with no quit asked for.
void ForgetQuitRequested();

class UIMessageServer : public ZulThread {
 public:
  UIMessageServer();
  ~UIMessageServer() override;
  bool Run() override;

  // What the server does with one message it took; the message stays the caller's.
  void HandleMessage(const Message& message);
};

// Sets the event target and starts the server once; when the thread cannot be created the
// target and the server are forgotten again.
void StartUIMessageServer(wxEvtHandler* target, int priority);
// Forgets the server and ends its loop at the next turn.
void StopUIMessageServer();
// The running server, or null.
std::shared_ptr<UIMessageServer> GetUIMessageServer();
// The running server's kernel thread id, or 0.
int GetUIMessageServerTaskId();
// Posts to the server, or deletes the message when there is none.
void PostToUI(Message* message);

// The event target.
void SetApp(wxEvtHandler* target);
// Replaces the target only while it is still `expected` (a window that goes hands the events
// back without undoing a later change); true when it did.
bool ReplaceApp(wxEvtHandler* expected, wxEvtHandler* replacement);
wxEvtHandler* GetApp();
wxEvtHandler* GetAppEvtHandler();
// Queues a copy of the event on the target; nothing when there is none.
void PostToApp(const wxEvent& event);
// Queues the call to run on the target's thread; nothing when there is none. Like PostToApp it
// queues under the target lock: queuing also wakes the main loop, so a thread must never do it
// after the loop cleared the target on its way out (the loop object goes right after).
void CallOnApp(const std::function<void()>& call);

// The operator's answers to a measure error.
enum MeasureErrorAnswer {
  MEASURE_ERROR_STOP = 1,
  MEASURE_ERROR_ACCEPT = 2,
  MEASURE_ERROR_RETRY = 4,
  MEASURE_ERROR_ACCEPT_ALL_SIMILAR = 8,
};
constexpr int kMeasureErrorAllChoices = 15;

// Who gave the answer to a measure error: the operator, a stop of the run (which answers
// "stop" whether or not the question was put), or nobody (no answerer, or it was withdrawn).
enum class MeasureErrorAnsweredBy { kOperator, kStop, kNobody };

// The hand-over of a measure error to the operator: the sequencer waits, the GUI answers.
struct MeasureErrorExchange {
  WaitCounter wait;
  wxString message;
  int answer = 0;
  MeasureErrorAnsweredBy answeredBy = MeasureErrorAnsweredBy::kOperator;
};
MeasureErrorExchange& GetMeasureErrorExchange();

// Sequencer side: stores the text, posts message 22 with the offered choices and blocks,
// without a time limit, until the GUI answers; returns the answer, and who gave it in
// `answeredBy` when given. Without an answerer at the moment of asking nothing is posted and the
// answer is 1 (stop measuring). `stillAsked`, when given, is asked at that moment too, under
// the answerer's mutex: false (the run was stopped meanwhile) answers 1 without a question,
// since a stop answers only a question that waits when it comes.
int AskMeasureError(const wxString& text, int choicesMask,
                    const std::function<bool()>& stillAsked = nullptr,
                    MeasureErrorAnsweredBy* answeredBy = nullptr);
// Answers a question that still waits; false when none waits. The GUI gives the operator's
// answer so; a run's stop answers its question "stop" (by kStop): the run ends without
// waiting for a person, and the dialog that asked sees that nothing waits any more.
bool AnswerWaitingMeasureError(int answer,
                               MeasureErrorAnsweredBy by = MeasureErrorAnsweredBy::kOperator);
// Whether a question waits for its answer: one answered otherwise meanwhile (the answerer
// withdrawn) leaves its message 22 with nothing to ask.
bool IsMeasureErrorWaiting();
// Whether someone (the main window) answers measure errors; without one nobody would ever
// release the wait, so the sequencer must not ask. Withdrawing answers a question that is
// still waiting with 1 (stop measuring), so a closing GUI never leaves the sequencer blocked.
void SetMeasureErrorAnswerer(bool registered);
bool HasMeasureErrorAnswerer();
