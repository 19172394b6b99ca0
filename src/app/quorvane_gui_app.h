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
  // A terminating signal: the quit of the console's Q.
  void QuitOnSignal(int signal);

  bool initialised_ = false;
  bool guiResources_ = false;
  StartupOptions options_;
  wxSplashScreen* splash_ = nullptr;
  // Cleared by the toolkit when the frame is destroyed.
  wxWeakRef<MainFrame> mainFrame_;
};
