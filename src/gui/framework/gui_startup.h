// The GUI's part of the program's start-up and shut-down, for the application to call in its
// steps: the images and the empty cursor, the splash screen, the wait for the measurement
// manager before the main frame is built, the frame shown by screen type and the data-storage
// check with its power-off offer. GUI thread only.
#pragma once

#include <wx/string.h>

class MainFrame;
class wxFrame;
class wxSplashScreen;
class wxWindow;

// Named waits of the GUI start-up; the defaults are the instrument's.
struct GuiStartupTiming {
  // How long step 2 waits for the measurement manager to report ready.
  int managerWaitMs = 40000;
};
GuiStartupTiming& GetGuiStartupTiming();

// Step 1: the PNG image handler, the art provider (pushed on the toolkit's stack) and the
// empty cursor as the global cursor.
void InstallGuiResources();
// Shut-down: pops the art provider again.
void RemoveGuiResources();

// Step 1: the splash screen, unless noSplash or "/UI/SplashScreen/Show" (default true) is
// false; drawn before this returns. Null when none is shown.
wxSplashScreen* ShowStartupSplash(bool noSplash);
// Step 3: hides and deletes the splash screen, if any, and clears the pointer. Then `next`
// (when given) is raised and takes the keyboard: without a window manager the first key would
// otherwise go to the splash screen's destroyed window and be lost.
void CloseStartupSplash(wxSplashScreen*& splash, wxWindow* next = nullptr);

// Step 2: waits (once, up to the named wait) for the measurement manager to report ready and
// builds the main frame, hidden, whatever the wait gave.
MainFrame* BuildMainFrameAfterManager(const wxString& title);

// Step 3: screen types 0 to 3 (none, tiny, PDA, small) show the frame full screen with its
// status bar, 4 (desktop) as a window of at least 640 x 480; any other leaves it hidden.
void ShowMainFrameForScreen(wxFrame* frame, int screenType);

// The message of the data-storage check.
extern const char* const kDataStorageErrorText;
extern const char* const kDataStorageErrorCaption;
// Step 3: when the data storage is not mounted, the error notice on the frame and then the
// shut-down question; Yes powers the instrument off through the platform seam. Either way
// start-up goes on.
void CheckDataStorage(wxWindow* frame, bool mounted);
