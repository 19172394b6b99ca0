// What the measuring thread tells the others, as tests see it: the GUI events the UI message
// server queues on a recording handler, and the broadcasts a thread that never runs collects.
#pragma once

#include <wx/event.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/message.h"
#include "core/ui_message_server.h"
#include "core/zul_thread.h"
#include "support/queue_only_thread.h"

namespace ui_recorder {

constexpr int kAttempts = 5000;  // 1 ms apart; only exhausted when the code is broken

struct Seen {
  wxEventType type;
  int number;
  double value;
};

// Stands in for the application: records the events the UI message server queues.
class RecordingHandler : public wxEvtHandler {
 public:
  RecordingHandler() {
    RegisterZulEventTypes();
    for (wxEventType type :
         {zulEVT_PHASE_CHANGED, zulEVT_PROGRESS, zulEVT_TX_STOP_STATE, zulEVT_MEASUREMGR_READY,
          zulEVT_MEASURING, zulEVT_ELECTRODE_TEST_PROGRESS, zulEVT_ELECTRODES_CHANGED})
      Connect(type, wxEventHandler(RecordingHandler::OnZulEvent));
  }
  void Deliver() {
    while (HasPending()) ProcessPendingEvents();
  }
  bool HasPending() {
    wxCriticalSectionLocker hold(m_pendingEventsLock);
    return m_pendingEvents && !m_pendingEvents->IsEmpty();
  }
  // Delivers until count events of the type arrived.
  bool WaitFor(wxEventType type, size_t count) {
    for (int i = 0; i < kAttempts; ++i) {
      Deliver();
      if (Of(type).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::vector<Seen> Of(wxEventType type) const {
    std::vector<Seen> out;
    for (const Seen& s : seen)
      if (s.type == type) out.push_back(s);
    return out;
  }
  std::vector<Seen> seen;

 private:
  void OnZulEvent(wxEvent& event) {
    auto& zul = static_cast<ZulEvent&>(event);
    seen.push_back({zul.GetEventType(), zul.number, zul.value});
  }
};

using Listener = QueueOnlyThread;

}  // namespace ui_recorder
