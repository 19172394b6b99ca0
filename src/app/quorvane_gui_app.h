// The program's application object with a GUI: the same three start-up steps as the console
// application, with the window work between them (images, splash screen, the wait for the
// measurement manager, the main frame shown by screen type, the data-storage check), and the
// same shut-down. It installs (through hooks.h) what the lower layers reach the GUI through:
// the measuring control of the dialogs, the progress dialogs and the exit command of the
// console's quit.
#pragma once

#include <wx/app.h>
#include <wx/weakref.h>

#include "app/startup.h"

class MainFrame;
class ZulEvent;
class wxIdleEvent;
class wxSplashScreen;

class QuorvaneGuiApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;
  // Worker threads stop handing events to the application once its main loop ends.
  void OnEventLoopExit(wxEventLoopBase* loop) override;

 private:
  void OnInitStep2(ZulEvent& event);
  void OnInitStep3(ZulEvent& event);
  void OnProjectChanged(ZulEvent& event);
  void OnIdle(wxIdleEvent& event);
  // A terminating signal: the quit of the console's Q. One that comes while a start-up step
  // runs (in the splash screen's yields, in a message box's loop) waits for the step's end: the
  // step goes on with the splash screen and the frame after its loops.
  void QuitOnSignal(int signal);
  // At a start-up step's end: takes a signal that came while the step ran without a loop; true
  // when the program quits, and start-up goes no further.
  bool QuitAtStepEnd();
  // The quit: the shown frame closes as for the exit command; without one the main loop ends.
  void Quit();
  // The main loop ends now when it is the running loop, else at its first idle: the toolkit
  // ignores the request while a nested loop (a modal dialog) runs.
  void EndMainLoop();

  bool initialised_ = false;
  // While a start-up step runs, up to the frame's first show in step 3.
  bool inStartupStep_ = false;
  bool quitSignalled_ = false;
  bool quitTaken_ = false;
  bool endMainLoopAtIdle_ = false;
  bool guiResources_ = false;
  StartupOptions options_;
  wxSplashScreen* splash_ = nullptr;
  // Cleared by the toolkit when the frame is destroyed.
  wxWeakRef<MainFrame> mainFrame_;
};
