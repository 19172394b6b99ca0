// The UI message server and the event target. Lock order: the server's holder, then the
// target mutex, then a queue's or an event handler's own lock; never the other way round.
#include "core/ui_message_server.h"

#include <wx/defs.h>

#include <atomic>
#include <memory>
#include <mutex>

wxEventType zulEVT_RESERVED_0;
wxEventType zulEVT_STATUS_LEVEL;
wxEventType zulEVT_RESULT_STORED;
wxEventType zulEVT_DATA_CHANGED;
wxEventType zulEVT_ELECTRODES_CHANGED;
wxEventType zulEVT_ACTION;
wxEventType zulEVT_DATAPOINTS_CHANGED;
wxEventType zulEVT_PROJECT_CHANGED;
wxEventType zulEVT_TASK_CHANGED;
wxEventType zulEVT_RESERVED_9;
wxEventType zulEVT_PHASE_CHANGED;
wxEventType zulEVT_LOG_RECORD;
wxEventType zulEVT_MEASURING;
wxEventType zulEVT_TX_STOP_STATE;
wxEventType zulEVT_PROGRESS;
wxEventType zulEVT_ELECTRODE_TEST_PROGRESS;
wxEventType zulEVT_GPS_STATUS;
wxEventType zulEVT_INIT_STEP2;
wxEventType zulEVT_MEASUREMGR_READY;
wxEventType zulEVT_RESERVED_19;
wxEventType zulEVT_SHOW_WINDOW;
wxEventType zulEVT_MEASURE_ERROR;
wxEventType zulEVT_NAVIGATE;

// Each type holds 0 until this runs, so binding a handler to a type or building a ZulEvent must
// come after this call. std::call_once runs the allocation once even when several threads call
// together; later callers wait for the first one to finish.
void RegisterZulEventTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The array fixes the order in which wxNewEventType hands out its increasing numbers, so the
    // types are numbered in declaration order.
    wxEventType* types[] = {
        &zulEVT_RESERVED_0,         &zulEVT_STATUS_LEVEL,
        &zulEVT_RESULT_STORED,      &zulEVT_DATA_CHANGED,
        &zulEVT_ELECTRODES_CHANGED, &zulEVT_ACTION,
        &zulEVT_DATAPOINTS_CHANGED, &zulEVT_PROJECT_CHANGED,
        &zulEVT_TASK_CHANGED,       &zulEVT_RESERVED_9,
        &zulEVT_PHASE_CHANGED,      &zulEVT_LOG_RECORD,
        &zulEVT_MEASURING,          &zulEVT_TX_STOP_STATE,
        &zulEVT_PROGRESS,           &zulEVT_ELECTRODE_TEST_PROGRESS,
        &zulEVT_GPS_STATUS,         &zulEVT_INIT_STEP2,
        &zulEVT_MEASUREMGR_READY,   &zulEVT_RESERVED_19,
        &zulEVT_SHOW_WINDOW,        &zulEVT_MEASURE_ERROR,
        &zulEVT_NAVIGATE,
    };
    for (wxEventType* type : types) *type = wxNewEventType();
  });
}

// The dynamic-class machinery needs a default constructor, which the defaulted type argument of
// ZulEvent's constructor provides.
wxIMPLEMENT_DYNAMIC_CLASS(ZulEvent, wxEvent);

ZulEvent::ZulEvent(wxEventType type) : wxEvent(kZulEventWindowId, type) {
  // Travels from a window up to its parents like a command event.
  m_propagationLevel = wxEVENT_PROPAGATE_MAX;
}

void ZulEvent::SetFromMessage(const Message* message) {
  if (!message) return;
  value = message->value;
  number = message->arg;
}

namespace {

// Atomic, so the GUI can install the factory while the server thread reads it without a lock.
std::atomic<ExitCommandFactory> exitCommandFactory{nullptr};
// Also set by the terminating signals' handler, where only a lock-free atomic may be used.
std::atomic<bool> quitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler notes the quit");

// Holds at most one server; StartUIMessageServer, StopUIMessageServer, PostToUI and the getters
// all go through it.
ThreadHolder<UIMessageServer> serverThread;

std::mutex targetMutex;
// Null means every event or call posted to the application is dropped.
wxEvtHandler* target = nullptr;  // guarded by targetMutex

// How long one turn of the server's loop waits for a message.
constexpr unsigned kServerWaitMs = 100;

// The event type a message becomes, or null for messages the GUI does not get.
const wxEventType* EventTypeOf(int messageType) {
  switch (messageType) {
    case MSG_PROJECT_CHANGED:
      return &zulEVT_PROJECT_CHANGED;
    case MSG_TASK_CHANGED:
      return &zulEVT_TASK_CHANGED;
    case MSG_STATUS_LEVEL:
      return &zulEVT_STATUS_LEVEL;
    case MSG_RESERVED_9:
      return &zulEVT_RESERVED_0;
    // Both measuring messages become the same event type; HandleMessage then sets number to 1 or 0
    // so that handlers can tell them apart.
    case MSG_MEASURING_STARTED:
      return &zulEVT_MEASURING;
    case MSG_MEASURING_STOPPED:
      return &zulEVT_MEASURING;
    case MSG_PROGRESS:
      return &zulEVT_PROGRESS;
    case MSG_ELECTRODE_TEST_PROGRESS:
      return &zulEVT_ELECTRODE_TEST_PROGRESS;
    case MSG_MEASURE_ERROR:
      return &zulEVT_MEASURE_ERROR;
    case MSG_PHASE_CHANGED:
      return &zulEVT_PHASE_CHANGED;
    case MSG_ELECTRODES_CHANGED:
      return &zulEVT_ELECTRODES_CHANGED;
    case MSG_DATAPOINTS_CHANGED:
      return &zulEVT_DATAPOINTS_CHANGED;
    case MSG_RESULT_STORED:
      return &zulEVT_RESULT_STORED;
    case MSG_DATA_CHANGED:
      return &zulEVT_DATA_CHANGED;
    case MSG_GPS_STATUS:
      return &zulEVT_GPS_STATUS;
    case MSG_MEASUREMGR_READY:
      return &zulEVT_MEASUREMGR_READY;
    case MSG_ACTION:
      return &zulEVT_ACTION;
    case MSG_LOG_RECORD:
      return &zulEVT_LOG_RECORD;
    case MSG_TX_STOP_STATE:
      return &zulEVT_TX_STOP_STATE;
    // Any message type without a case here never reaches the GUI. MSG_EXIT_APP is handled before
    // this lookup is made.
    default:
      return nullptr;
  }
}

}  // namespace

void SetExitCommandFactory(ExitCommandFactory factory) { exitCommandFactory.store(factory); }

void NoteQuitRequested() { quitRequested.store(true); }
bool IsQuitRequested() { return quitRequested.load(); }
void ForgetQuitRequested() { quitRequested.store(false); }
ExitCommandFactory GetExitCommandFactory() { return exitCommandFactory.load(); }

// ---- event target

void SetApp(wxEvtHandler* handler) {
  std::lock_guard<std::mutex> hold(targetMutex);
  target = handler;
}

// Compare and swap under the target lock. For example, window A hands the target back to the
// application only while A is still the target; if window B has taken over meanwhile, this returns
// false and B stays.
bool ReplaceApp(wxEvtHandler* expected, wxEvtHandler* replacement) {
  std::lock_guard<std::mutex> hold(targetMutex);
  if (target != expected) return false;
  target = replacement;
  return true;
}

wxEvtHandler* GetApp() {
  std::lock_guard<std::mutex> hold(targetMutex);
  return target;
}

wxEvtHandler* GetAppEvtHandler() { return GetApp(); }

void PostToApp(const wxEvent& event) {
  // Held while queuing, so the target cannot be replaced or cleared in between.
  std::lock_guard<std::mutex> hold(targetMutex);
  // AddPendingEvent queues a clone of the event, so ZulEvent::Clone must carry value and number.
  // Its copy constructor does that.
  if (target) target->AddPendingEvent(event);
}

void CallOnApp(const std::function<void()>& call) {
  std::lock_guard<std::mutex> hold(targetMutex);
  if (target) target->CallAfter(call);
}

// ---- server

UIMessageServer::UIMessageServer() : ZulThread("UIMessageServer", 0) {}

UIMessageServer::~UIMessageServer() = default;

// GetMessage returns null both on a 100 ms timeout and on MSG_QUIT (after clearing the running
// flag), so the loop condition is checked again at least every 100 ms.
bool UIMessageServer::Run() {
  while (IsRunning() && !TestDestroy()) {
    if (std::unique_ptr<Message> message = GetMessage(kServerWaitMs)) HandleMessage(*message);
  }
  return true;
}

void UIMessageServer::HandleMessage(const Message& message) {
  if (message.type == MSG_EXIT_APP) {
    NoteQuitRequested();
    // Read under the target lock, together with the clearing, so that no post can slip in between
    // the check and the clearing.
    bool hadTarget;
    {
      std::lock_guard<std::mutex> hold(targetMutex);
      hadTarget = target != nullptr;
      if (hadTarget) {
        // QueueEvent takes ownership of the heap event the factory returns. A missing factory or a
        // null result queues nothing, but the target is still cleared.
        if (ExitCommandFactory factory = exitCommandFactory.load())
          if (wxEvent* exit = factory(wxID_EXIT, message.arg)) target->QueueEvent(exit);
        // No further worker event reaches the closing GUI.
        target = nullptr;
      }
    }
    // Without a GUI target no exit command can close the program, so the server tells every other
    // thread to quit. This is done after the target lock is dropped, so the thread-list lock is
    // never taken under it.
    if (!hadTarget) {
      Message quit(MSG_QUIT);
      BroadcastExcept(this, quit);
    }
    return;
  }
  const wxEventType* type = EventTypeOf(message.type);
  if (!type) return;
  ZulEvent event(*type);
  event.SetFromMessage(&message);
  // The measuring flag overrides whatever arg the message carried.
  if (message.type == MSG_MEASURING_STARTED) event.number = 1;
  if (message.type == MSG_MEASURING_STOPPED) event.number = 0;
  PostToApp(event);
}

void StartUIMessageServer(wxEvtHandler* handler, int priority) {
  // A second start changes nothing, not even the target. The target is set before the thread
  // starts, so even the first message finds it.
  if (serverThread.Exists()) return;
  SetApp(handler);
  if (!serverThread.Start(static_cast<unsigned>(priority),
                          [] { return std::make_unique<UIMessageServer>(); })) {
    // Start failed: the handler is forgotten as well, so posts are dropped rather than queued for
    // a server that does not exist.
    SetApp(nullptr);
  }
}

void StopUIMessageServer() { serverThread.Stop(); }

std::shared_ptr<UIMessageServer> GetUIMessageServer() { return serverThread.Get(); }

int GetUIMessageServerTaskId() { return serverThread.TaskId(); }

void PostToUI(Message* message) { serverThread.Post(message); }

// ---- measure-error exchange

MeasureErrorExchange& GetMeasureErrorExchange() {
  static MeasureErrorExchange exchange;
  return exchange;
}

namespace {
// Guards the answerer flag together with the start of a question, so that a question is
// either asked while an answerer exists or not at all, and a withdrawal sees every question
// that was asked before it.
std::mutex answererMutex;
bool measureErrorAnswerer = false;  // guarded by answererMutex
}  // namespace

// The check and the setup happen under answererMutex, then the wait happens outside it. For this
// reason stillAsked must not call anything that takes answererMutex, because a std::mutex cannot
// be locked twice by one thread.
int AskMeasureError(const wxString& text, int choicesMask, const std::function<bool()>& stillAsked,
                    MeasureErrorAnsweredBy* answeredBy) {
  MeasureErrorExchange& exchange = GetMeasureErrorExchange();
  {
    std::lock_guard<std::mutex> hold(answererMutex);
    // With no answerer, the reported cause is kNobody. With an answerer but stillAsked() false, it
    // is kStop.
    const MeasureErrorAnsweredBy nobodyAsked =
        !measureErrorAnswerer ? MeasureErrorAnsweredBy::kNobody : MeasureErrorAnsweredBy::kStop;
    if (!measureErrorAnswerer || (stillAsked && !stillAsked())) {
      if (answeredBy != nullptr) *answeredBy = nobodyAsked;
      return MEASURE_ERROR_STOP;
    }
    // Filled in and counted under the same lock that withdrawal takes, so
    // SetMeasureErrorAnswerer(false) either comes first (and this call answers stop) or sees the
    // wait and releases it.
    exchange.message = text;
    exchange.answer = 0;
    exchange.answeredBy = MeasureErrorAnsweredBy::kOperator;
    exchange.wait.Add(0);  // no time limit: the operator decides
  }
  // The choices travel as the message arg and become the event's number. Even when PostToUI drops
  // the message, the wait ends only through AnswerWaitingMeasureError or a withdrawal.
  PostToUI(new Message(MSG_MEASURE_ERROR, choicesMask));
  // Waits outside answererMutex; otherwise no answerer could take the mutex to release the wait.
  exchange.wait.WaitAll();
  // Relocked, so the answer and its source are read under the same mutex the releaser wrote them
  // under.
  std::lock_guard<std::mutex> hold(answererMutex);
  if (answeredBy != nullptr) *answeredBy = exchange.answeredBy;
  return exchange.answer;
}

void SetMeasureErrorAnswerer(bool registered) {
  std::lock_guard<std::mutex> hold(answererMutex);
  measureErrorAnswerer = registered;
  if (!registered) {
    MeasureErrorExchange& exchange = GetMeasureErrorExchange();
    // Only a question that is still waiting is answered. A withdrawal with no question pending
    // leaves the last answer untouched.
    if (exchange.wait.IsWaiting()) {
      exchange.answer = MEASURE_ERROR_STOP;
      exchange.answeredBy = MeasureErrorAnsweredBy::kNobody;
      exchange.wait.Release();
    }
  }
}

bool HasMeasureErrorAnswerer() {
  std::lock_guard<std::mutex> hold(answererMutex);
  return measureErrorAnswerer;
}

bool IsMeasureErrorWaiting() {
  std::lock_guard<std::mutex> hold(answererMutex);
  return GetMeasureErrorExchange().wait.IsWaiting();
}

bool AnswerWaitingMeasureError(int answer, MeasureErrorAnsweredBy by) {
  std::lock_guard<std::mutex> hold(answererMutex);
  MeasureErrorExchange& exchange = GetMeasureErrorExchange();
  // The check and the release happen under one lock, so when the operator and a stop answer
  // together, only the first one counts. The second sees nothing waiting and gets false.
  if (!exchange.wait.IsWaiting()) return false;
  exchange.answer = answer;
  exchange.answeredBy = by;
  exchange.wait.Release();
  return true;
}
