// The program's application object without a GUI (no_gui): runs the three start-up steps on
// the main thread, one after the other through its own event queue, and shuts the system down
// in order at exit. It needs no display; the steps themselves live in startup.h.
#pragma once

#include <wx/app.h>

#include "app/startup.h"

class ZulEvent;

class QuorvaneApp : public wxAppConsole {
 public:
  bool OnInit() override;
  int OnExit() override;
  // Worker threads stop handing events to the application once its main loop ends: the
  // toolkit destroys that loop right after, and a post from another thread would wake it.
  void OnEventLoopExit(wxEventLoopBase* loop) override;

 private:
  void OnInitStep2(ZulEvent& event);
  void OnInitStep3(ZulEvent& event);
  void OnProjectChanged(ZulEvent& event);

  // False until step 3 begins.
  bool initialised_ = false;
  StartupOptions options_;
};
