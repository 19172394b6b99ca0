// The program's application object: runs the three start-up steps on the main thread, one
// after the other through its own event queue, and shuts the system down in order at exit.
// Without a GUI library it is a console application; the steps themselves live in the base.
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

wxDECLARE_APP(QuorvaneApp);

// The exit status of a run that step 1 ended (0 when help was asked for, 1 for a rejected
// command line); -1 while the run goes on. It outlives the application object.
int GetStep1ExitStatus();
