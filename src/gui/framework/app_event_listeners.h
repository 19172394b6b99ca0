// Windows that follow the worker events reaching the application's event handler while they are
// open (the pause dialog, the electrode table). Each binds its handlers on itself and registers
// here; the relay on the application's handler (the main frame's, or a test's) hands every such
// event to the windows registered at that moment. Coming and going changes only this list, never
// a handler's table of bindings: a binding removed from a table while an event is dispatched on
// it, with a nested event loop (a modal dialog, the wait for a stop) dispatching on the same
// table meanwhile, corrupts the toolkit's walk over that table. GUI thread only.
#pragma once

#include <wx/event.h>

#include <vector>

#include "core/ui_message_server.h"

// The listener receives each relayed event alone: its own handlers (and those chained to it) see
// it, nothing beyond it. Registering twice registers once; a listener unregisters before it goes.
void ListenToAppEvents(wxEvtHandler* listener);
void StopListeningToAppEvents(wxEvtHandler* listener);

// Relays the worker events that windows follow (measuring, phase, progress, electrodes and data
// points changed) from the handler it is bound on to the registered windows, for as long as it
// lives; each event then goes on to the handler's other handlers.
class AppEventRelay {
 public:
  explicit AppEventRelay(wxEvtHandler& handler);
  ~AppEventRelay();
  AppEventRelay(const AppEventRelay&) = delete;
  AppEventRelay& operator=(const AppEventRelay&) = delete;

 private:
  void OnEvent(ZulEvent& event);

  wxEvtHandler& handler_;
  std::vector<wxEventType> types_;
};
