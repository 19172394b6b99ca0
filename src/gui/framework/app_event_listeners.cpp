// The windows that follow worker events, and the relay that hands the events to them (see
// app_event_listeners.h).
#include "gui/framework/app_event_listeners.h"

#include <algorithm>
#include <memory>

namespace {

// In the order of registration.
std::vector<wxEvtHandler*>& Listeners() {
  static std::vector<wxEvtHandler*> listeners;
  return listeners;
}

bool IsListening(wxEvtHandler* listener) {
  const std::vector<wxEvtHandler*>& listeners = Listeners();
  return std::find(listeners.begin(), listeners.end(), listener) != listeners.end();
}

}  // namespace

void ListenToAppEvents(wxEvtHandler* listener) {
  if (listener != nullptr && !IsListening(listener)) Listeners().push_back(listener);
}

void StopListeningToAppEvents(wxEvtHandler* listener) {
  std::vector<wxEvtHandler*>& listeners = Listeners();
  listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

AppEventRelay::AppEventRelay(wxEvtHandler& handler)
    : handler_(handler),
      types_{zulEVT_MEASURING, zulEVT_PHASE_CHANGED, zulEVT_PROGRESS, zulEVT_ELECTRODES_CHANGED,
             zulEVT_DATAPOINTS_CHANGED} {
  for (wxEventType type : types_)
    handler_.Bind(wxEventTypeTag<ZulEvent>(type), &AppEventRelay::OnEvent, this);
}

AppEventRelay::~AppEventRelay() {
  for (wxEventType type : types_)
    handler_.Unbind(wxEventTypeTag<ZulEvent>(type), &AppEventRelay::OnEvent, this);
}

void AppEventRelay::OnEvent(ZulEvent& event) {
  // A listener's handler may open a nested event loop in which other listeners come and go:
  // the walk goes over the list as it was, and passes over those that have gone since.
  const std::vector<wxEvtHandler*> listeners = Listeners();
  for (wxEvtHandler* listener : listeners) {
    if (!IsListening(listener)) continue;
    std::unique_ptr<wxEvent> copy(event.Clone());
    listener->ProcessEventLocally(*copy);
  }
  event.Skip();
}
