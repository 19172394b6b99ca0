// Test label: threads
#include "core/ui_message_server.h"

#include <gtest/gtest.h>
#include <wx/thread.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Shared by WaitFor and by the poll in the exit test. Each round that falls short sleeps 1 ms, so
// a wait meant to fail runs every round and takes at least ten seconds. WaitFor(2) in the
// withdrawn-answerer test is such a wait.
constexpr int kAttempts = 10000;  // 1 ms apart; only exhausted when the code is broken

// One delivered event as the handler read it. For the exit command, number holds the event's int
// and value is 0.
struct Seen {
  wxEventType type;
  int id;
  int number;
  double value;
};

// Stands in for the application object or the main window: records every event type the
// server may queue, in arrival order.
class RecordingHandler : public wxEvtHandler {
 public:
  // RegisterZulEventTypes runs before AllTypes is read. Every listed type goes to OnZulEvent,
  // which casts to ZulEvent. The exit type has its own handler because the factory below makes a
  // wxThreadEvent for it.
  RecordingHandler() {
    RegisterZulEventTypes();
    for (wxEventType type : AllTypes()) Connect(type, wxEventHandler(RecordingHandler::OnZulEvent));
    Connect(kExitEventType, wxEventHandler(RecordingHandler::OnExitCommand));
  }

  // Reserved types are connected too, so an event under one of them is recorded rather than lost.
  // The reserved-9 case expects zulEVT_RESERVED_0.
  static std::vector<wxEventType> AllTypes() {
    return {zulEVT_RESERVED_0,
            zulEVT_STATUS_LEVEL,
            zulEVT_RESULT_STORED,
            zulEVT_DATA_CHANGED,
            zulEVT_ELECTRODES_CHANGED,
            zulEVT_ACTION,
            zulEVT_DATAPOINTS_CHANGED,
            zulEVT_PROJECT_CHANGED,
            zulEVT_TASK_CHANGED,
            zulEVT_RESERVED_9,
            zulEVT_PHASE_CHANGED,
            zulEVT_LOG_RECORD,
            zulEVT_MEASURING,
            zulEVT_TX_STOP_STATE,
            zulEVT_PROGRESS,
            zulEVT_ELECTRODE_TEST_PROGRESS,
            zulEVT_GPS_STATUS,
            zulEVT_INIT_STEP2,
            zulEVT_MEASUREMGR_READY,
            zulEVT_RESERVED_19,
            zulEVT_SHOW_WINDOW,
            zulEVT_MEASURE_ERROR,
            zulEVT_NAVIGATE};
  }

  // The GUI installs a menu-command factory; here a thread event of a type of our own.
  static wxEvent* MakeExitCommand(int id, int arg) {
    // The id and arg are whatever the server passes. The exit test reads them back through
    // OnExitCommand as id 5006 and number 3, the exit message's arg.
    auto* event = new wxThreadEvent(kExitEventType, id);
    event->SetInt(arg);
    return event;
  }

  // Delivers what is queued until `count` events were seen.
  bool WaitFor(size_t count) {
    // Returns as soon as count events are in, and sleeps only when a round leaves it short. It can
    // see more than count, so callers compare the size themselves.
    for (int i = 0; i < kAttempts && seen.size() < count; ++i) {
      Deliver();
      if (seen.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return seen.size() >= count;
  }

  // The toolkit handles one pending event per call and must not be called without one.
  void Deliver() {
    while (HasPending()) ProcessPendingEvents();
  }
  // Reads wxEvtHandler's protected pending list under its own lock, since the server thread
  // appends to it meanwhile. The pointer is checked because the list may not exist yet.
  bool HasPending() {
    wxCriticalSectionLocker hold(m_pendingEventsLock);
    return m_pendingEvents && !m_pendingEvents->IsEmpty();
  }

  // Filled only on the thread that calls Deliver, in the order the events were processed.
  std::vector<Seen> seen;
  static const wxEventType kExitEventType;

 private:
  // The static_cast relies on every type connected to this method being posted as a ZulEvent.
  void OnZulEvent(wxEvent& event) {
    auto& zul = static_cast<ZulEvent&>(event);
    seen.push_back({zul.GetEventType(), zul.GetId(), zul.number, zul.value});
  }
  void OnExitCommand(wxEvent& event) {
    auto& exit = static_cast<wxThreadEvent&>(event);
    seen.push_back({exit.GetEventType(), exit.GetId(), exit.GetInt(), 0});
  }
};

const wxEventType RecordingHandler::kExitEventType = wxNewEventType();

// A thread that is listed for broadcasts but never runs.
class IdleThread : public ZulThread {
 public:
  // Run starts nothing, yet the object can still receive messages. Tests read its queue with
  // PendingMessages and GetMessage.
  IdleThread() : ZulThread("Idle", 0) {}
  bool Run() override { return true; }
};

// Runs the server on a recording handler for one test and makes sure it is gone after.
class UIMessageServerTest : public ::testing::Test {
 protected:
  // The exit factory is installed before the server starts, so it is in place for any exit
  // message. Without a server, the ASSERT ends the test before its body runs.
  void SetUp() override {
    SetExitCommandFactory(&RecordingHandler::MakeExitCommand);
    StartUIMessageServer(&handler, kDefaultThreadPriority);
    ASSERT_NE(nullptr, GetUIMessageServer());
  }
  // The server is stopped and its thread joined before the app target and exit factory are
  // cleared. The handler member is destroyed only after this, once nothing can queue on it.
  void TearDown() override {
    StopUIMessageServer();
    JoinStoppedThreads();
    SetApp(nullptr);
    SetExitCommandFactory(nullptr);
  }

  RecordingHandler handler;
};

TEST_F(UIMessageServerTest, MessagesBecomeTheirEventsAndOthersAreDropped) {
  // Each row gives the type, arg and value posted, and the event type and number expected. Value
  // must pass through unchanged. The measuring rows show number set by the message type, not by
  // their arg of 55.
  struct Case {
    const char* legend;
    int type, arg;
    double value;
    wxEventType expected;
    int number;
  } cases[] = {
      {"project changed", MSG_PROJECT_CHANGED, 0, 0, zulEVT_PROJECT_CHANGED, 0},
      {"task changed carries the id", MSG_TASK_CHANGED, 17, 0, zulEVT_TASK_CHANGED, 17},
      {"status level", MSG_STATUS_LEVEL, 80, 0, zulEVT_STATUS_LEVEL, 80},
      {"reserved 9", MSG_RESERVED_9, 0, 0, zulEVT_RESERVED_0, 0},
      {"measuring started is always 1", MSG_MEASURING_STARTED, 55, 0, zulEVT_MEASURING, 1},
      {"measuring stopped is always 0", MSG_MEASURING_STOPPED, 55, 0, zulEVT_MEASURING, 0},
      {"progress with total as value", MSG_PROGRESS, 12, 40, zulEVT_PROGRESS, 12},
      {"electrode test progress", MSG_ELECTRODE_TEST_PROGRESS, 3, 48,
       zulEVT_ELECTRODE_TEST_PROGRESS, 3},
      {"measure error mask", MSG_MEASURE_ERROR, 15, 0, zulEVT_MEASURE_ERROR, 15},
      {"phase", MSG_PHASE_CHANGED, 8, 0, zulEVT_PHASE_CHANGED, 8},
      {"electrodes", MSG_ELECTRODES_CHANGED, 5, 0, zulEVT_ELECTRODES_CHANGED, 5},
      {"data points", MSG_DATAPOINTS_CHANGED, 0, 0, zulEVT_DATAPOINTS_CHANGED, 0},
      {"result stored", MSG_RESULT_STORED, 321, 0, zulEVT_RESULT_STORED, 321},
      {"data changed", MSG_DATA_CHANGED, 0, 0, zulEVT_DATA_CHANGED, 0},
      {"gps status", MSG_GPS_STATUS, 0, 0, zulEVT_GPS_STATUS, 0},
      {"manager ready", MSG_MEASUREMGR_READY, 0, 0, zulEVT_MEASUREMGR_READY, 0},
      {"action", MSG_ACTION, 2, 0, zulEVT_ACTION, 2},
      {"log record", MSG_LOG_RECORD, 0, 0, zulEVT_LOG_RECORD, 0},
      {"tx stop state", MSG_TX_STOP_STATE, 1, 0, zulEVT_TX_STOP_STATE, 1},
  };
  // Types without an event, posted between the others, leave no trace.
  for (int unused :
       std::initializer_list<int>{3, MSG_ACQ_START, MSG_RAW_DATA, MSG_FLUKE_RESULT, 99})
    PostToUI(new Message(unused, 1, 1));
  // The cases follow the five types without an event. Events are compared index by index and
  // counted exactly, so any event from those types would shift or add to what is seen.
  for (const Case& c : cases) PostToUI(new Message(c.type, c.arg, c.value));

  ASSERT_TRUE(handler.WaitFor(std::size(cases)));
  ASSERT_EQ(std::size(cases), handler.seen.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.expected, handler.seen[i].type);
    EXPECT_EQ(kZulEventWindowId, handler.seen[i].id);
    EXPECT_EQ(c.number, handler.seen[i].number);
    EXPECT_EQ(c.value, handler.seen[i].value);
  }
}

// The first exit request reaches the handler as an exit command and clears the app target, as the
// null GetApp shows. The measuring message then finds no target. The second exit request, also
// without one, goes to the other threads as a quit, which the listed IdleThread receives.
TEST_F(UIMessageServerTest, ExitRequestClosesOnceThenQuitsTheOtherThreads) {
  auto observer = std::make_unique<IdleThread>();
  PostToUI(new Message(MSG_EXIT_APP, 3));
  PostToUI(new Message(MSG_MEASURING_STARTED));  // after the exit: the GUI gets nothing
  PostToUI(new Message(MSG_EXIT_APP));           // no target any more: quit the others

  // Polls the observer's queue, since the quit goes to threads, not to the handler.
  for (int i = 0; i < kAttempts && observer->PendingMessages() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(nullptr, observer->GetMessage(0)) << "a quit message is consumed";
  EXPECT_FALSE(observer->IsRunning()) << "the observer received the quit message";

  // Runs only after the quit arrived, so everything the server queued for the handler is already
  // pending. Exactly one event, the exit command, must be there.
  handler.Deliver();
  ASSERT_EQ(1u, handler.seen.size());
  EXPECT_EQ(RecordingHandler::kExitEventType, handler.seen[0].type);
  EXPECT_EQ(5006, handler.seen[0].id);
  EXPECT_EQ(3, handler.seen[0].number);
  EXPECT_EQ(nullptr, GetApp());
  EXPECT_NE(nullptr, GetUIMessageServer()) << "the server does not quit itself";
}

// AskMeasureError blocks the sequencer thread until answered. The main thread sees the question as
// an event whose number is the allowed choices, finds the exchange waiting, answers retry and then
// joins.
TEST_F(UIMessageServerTest, MeasureErrorRoundTrip) {
  SetMeasureErrorAnswerer(true);
  int answer = 0;
  std::thread sequencer(
      [&] { answer = AskMeasureError("Low current", MEASURE_ERROR_STOP | MEASURE_ERROR_RETRY); });

  ASSERT_TRUE(handler.WaitFor(1));
  EXPECT_EQ(zulEVT_MEASURE_ERROR, handler.seen[0].type);
  EXPECT_EQ(MEASURE_ERROR_STOP | MEASURE_ERROR_RETRY, handler.seen[0].number);
  EXPECT_EQ("Low current", GetMeasureErrorExchange().message);
  EXPECT_TRUE(GetMeasureErrorExchange().wait.IsWaiting());

  AnswerWaitingMeasureError(MEASURE_ERROR_RETRY);
  sequencer.join();
  // Withdrawn only after the join, when no question waits, so the answer stays retry. Resetting it
  // also keeps later tests from starting with an answerer set.
  SetMeasureErrorAnswerer(false);
  EXPECT_EQ(MEASURE_ERROR_RETRY, answer);
  EXPECT_FALSE(GetMeasureErrorExchange().wait.IsWaiting());
}

// The answerer going away (the main window closing) must not leave the sequencer blocked: a
// question still waiting is answered "stop", and a question asked afterwards is not posted.
TEST_F(UIMessageServerTest, WithdrawnAnswererStopsTheWaitingQuestionAndAnswersLaterOnesItself) {
  SetMeasureErrorAnswerer(true);
  int answer = 0;
  std::thread sequencer([&] { answer = AskMeasureError("No contact", kMeasureErrorAllChoices); });
  ASSERT_TRUE(handler.WaitFor(1));
  // Withdrawn while the question waits, which releases the sequencer with stop.
  SetMeasureErrorAnswerer(false);
  sequencer.join();
  EXPECT_EQ(MEASURE_ERROR_STOP, answer);
  EXPECT_FALSE(GetMeasureErrorExchange().wait.IsWaiting());

  // With no answerer, the call returns stop on this thread without posting. The handler never
  // reaches two events, so the wait runs all its rounds.
  EXPECT_EQ(MEASURE_ERROR_STOP, AskMeasureError("No contact", kMeasureErrorAllChoices));
  EXPECT_FALSE(handler.WaitFor(2)) << "no second question reached the GUI";
}

// Runs without the fixture, so no server exists. PostToUI must then delete the message, and
// deleting it releases its shared request.
TEST(UIMessageServer, WithoutServerPostsAreDeletedWithTheirPayload) {
  ASSERT_EQ(nullptr, GetUIMessageServer());
  bool deleted = false;
  // The payload type belongs to another subsystem; a stand-in pointer with a deleter that
  // records its deletion shows the message releases it.
  static char token;
  // The pointer is the address of a static char and the deleter only records the call, so nothing
  // is dereferenced or freed.
  std::shared_ptr<MeasureRequest> request(reinterpret_cast<MeasureRequest*>(&token),
                                          [&](MeasureRequest*) { deleted = true; });
  auto* message = new TriggMessage(std::move(request));
  EXPECT_NE(nullptr, message->GetRequest());
  PostToUI(message);
  EXPECT_TRUE(deleted);
}

// The receiver's queue gets a plain Message carrying type and arg but not the request. The request
// is therefore released only when the sender leaves scope.
TEST(UIMessageServer, BroadcastOfAPayloadMessageDeliversPlainCopies) {
  IdleThread receiver;
  static char token;
  bool deleted = false;
  {
    TriggMessage trigger(std::shared_ptr<MeasureRequest>(reinterpret_cast<MeasureRequest*>(&token),
                                                         [&](MeasureRequest*) { deleted = true; }));
    trigger.arg = 4;
    trigger.Broadcast();
    EXPECT_NE(nullptr, trigger.GetRequest()) << "the payload stays with the sender";

    std::unique_ptr<Message> copy = receiver.GetMessage(0);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(MSG_MEASURE_REQUEST, copy->type);
    EXPECT_EQ(4, copy->arg);
    EXPECT_EQ(nullptr, dynamic_cast<TriggMessage*>(copy.get()));
    EXPECT_FALSE(deleted);
  }
  EXPECT_TRUE(deleted);
}

// PostToApp queues on whichever target is current at the call. The post with no target is dropped,
// and the later two reach first and second, one each.
TEST(UIMessageServer, PostToAppQueuesACopyOnTheCurrentTarget) {
  RecordingHandler first, second;
  ZulEvent event(zulEVT_SHOW_WINDOW);
  event.number = 7026;
  EXPECT_EQ(wxEVT_CATEGORY_THREAD, event.GetEventCategory());

  SetApp(nullptr);
  PostToApp(event);  // dropped
  SetApp(&first);
  PostToApp(event);
  SetApp(&second);
  EXPECT_EQ(&second, GetAppEvtHandler());
  PostToApp(event);
  SetApp(nullptr);

  first.Deliver();
  second.Deliver();
  ASSERT_EQ(1u, first.seen.size());
  ASSERT_EQ(1u, second.seen.size());
  EXPECT_EQ(7026, second.seen[0].number);
  EXPECT_EQ(kZulEventWindowId, second.seen[0].id);
}

}  // namespace
