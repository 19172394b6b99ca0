// Helpers of the GUI tests: event pumping, synthetic keys, driving modal dialogs, and
// screenshots of shown windows into <build>/screenshots/. Widget state is what tests assert;
// screenshots are for people.
#pragma once

#include <wx/artprov.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/boards_held_elsewhere.h"
#include "support/temp_dir.h"

// Handles the toolkit's pending and windowing events for about `milliseconds`.
void PumpEvents(int milliseconds = 20);
// Pumps events until the condition holds; false when it did not within the time-out.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 3000);

// A key-down event with the key code and modifiers, processed at once by the window's
// handler chain. True when a handler processed it (did not skip it).
bool SendKeyDown(wxWindow* window, int keyCode, int modifiers = wxMOD_NONE);

// The key as the toolkit offers it first: a char-hook event that starts at the window and
// climbs its parents up to the top-level window. True when a handler processed it (then no
// key-down follows).
bool SendCharHook(wxWindow* window, int keyCode, int modifiers = wxMOD_NONE);

// Presses and releases a key as the keypad's input device would, through xdotool (the X server's
// test extension), named as xdotool names it ("Return", "shift+Tab", "Alt_L"): it goes to the
// window that has the keyboard, in this process or in another. Returns at once, without
// handling this process's events; false when xdotool could not run or took over 5 s.
bool PressXKey(const std::string& key);

// A key on the window that has the focus inside the dialog (the dialog itself when the focus
// is elsewhere) as the toolkit offers it: its char hook, then, when nothing took that, its
// key-down, so the key travels the dialog's own handler chain.
bool SendKeyToDialog(wxDialog& dialog, int keyCode);

// The rows of the first settings list below the window, in display order.
std::vector<class SettingsBase*> RowsOf(wxWindow* window);
// The window ids of those rows.
std::vector<int> RowIdsOf(wxWindow* window);

// Same size and same pixels (both invalid counts as the same).
bool SameBitmap(const wxBitmap& a, const wxBitmap& b);

// Whether the toolkit draws the window as usable rather than greyed out: GTK's own
// sensitivity, which a window's enabled flag does not always show.
bool IsDrawnSensitive(wxWindow* window);
// Whether the X server gave the window the keyboard (the window is active): only then do the
// focus events inside it arrive.
bool IsActiveWindow(wxTopLevelWindow* window);
// Whether the toolkit has the window on the screen (mapped), whatever the window counts itself.
bool IsMappedWindow(wxWindow* window);
// Of this process's mapped top-level windows, the one highest in the X server's stacking order
// (null when there is none): the one drawn over the others, which gets the keys without a
// window manager once it has raised itself.
wxTopLevelWindow* TopmostWindow();

// The same questions asked of the X server alone, so that they also serve for the windows of
// another process (the program run as a child) on this process's display. Without a window
// manager the top-level windows are the root window's children.
// The viewable top-level X windows, bottom first in the stacking order.
std::vector<unsigned long> ViewableTopLevelXWindows();
// The top-level X window that holds the keyboard focus (the focus window or its ancestor among
// the top-level windows); 0 when the focus is on no window, on the root or follows the pointer.
unsigned long KeyboardTopLevelXWindow();
// Moves the X server's pointer to a point of the screen; false without a display.
bool MovePointerTo(int x, int y);
// Sets the keyboard focus to follow the pointer, as a fresh X server has it, from a connection
// of its own (as another program would) at the server's current time; false without a display.
bool LetTheKeyboardFollowThePointer();
// Gives the next test the display a fresh X server and a fresh program have: no top-level
// window left of an earlier test, the pointer in the middle of the screen, the keyboard focus
// following it, and no time of an earlier key in the toolkit that would make its own requests
// for the focus older than a focus change another program made since.
void StartWithAFreshDisplay();
// The X window's title, empty when it has none.
std::string XWindowTitle(unsigned long window);

// Gives the window the focus and waits until the toolkit reports it there (the window or one
// of its children) and its focus events have been handled.
bool FocusAndWait(wxWindow* window);

// Runs `action` on the next modal dialog once its modal loop runs. Should the dialog still
// be open after the action and a grace time, the test fails and the dialog is ended, so that
// a broken test cannot hang.
void WhenModal(std::function<void(wxDialog&)> action);

// While it lives, a modal dialog that opens is ended within half a second and fails the
// test: for code paths that must not open one.
class NoModalGuard {
 public:
  NoModalGuard();
  ~NoModalGuard();
  NoModalGuard(const NoModalGuard&) = delete;
  NoModalGuard& operator=(const NoModalGuard&) = delete;

 private:
  std::unique_ptr<wxTimer> timer_;
};

// Pixels of the window as shown on the screen.
wxImage CaptureWindow(wxWindow* window);
// The pixels of a rectangle of the screen, whoever's windows it shows (the program run as a
// child among them).
wxImage CaptureScreenRect(const wxRect& rect);
// The whole screen's pixels as <build>/screenshots/<stem>.png, whoever's windows it shows (the
// program run as a child among them).
std::string SaveScreenScreenshot(const std::string& stem);
// <build>/screenshots/<stem>.png; creates the folder.
std::string ScreenshotPath(const std::string& stem);
// Saves the window's pixels as <stem>.png; the stem defaults to the running test's
// "Suite.Name" followed by the suffix.
std::string SaveScreenshot(wxWindow* window, const std::string& stem);
std::string SaveTestScreenshot(wxWindow* window, const std::string& suffix = "");

// The repository's generated images.
std::string RepositoryImagesDir();

// Opens a configuration of the test's own (in a temporary directory) whose images directory
// is `imagesDir` and whose projects, system database and export folder lie in that directory
// too, and pushes a ZulArtProvider on the toolkit's stack; undone on destruction.
// A fixture that has opened a configuration itself takes the form with InOpenConfig: the
// images directory is written into that one, which stays open.
class ArtScope {
 public:
  struct InOpenConfig {};
  explicit ArtScope(const std::string& imagesDir = RepositoryImagesDir());
  explicit ArtScope(InOpenConfig, const std::string& imagesDir = RepositoryImagesDir());
  ~ArtScope();
  ArtScope(const ArtScope&) = delete;
  ArtScope& operator=(const ArtScope&) = delete;

  // The per-user configuration file it opened.
  std::filesystem::path ConfigFile() const { return configDir_ / "quorvane.conf"; }

 private:
  void Push(const std::string& imagesDir);

  TempDir configDir_;
  bool ownsConfig_ = false;
  wxArtProvider* provider_ = nullptr;
};

// A shown 640 x 480 frame at the screen's origin with a white panel filling it; destroyed
// with the object.
class TestFrame {
 public:
  TestFrame();
  ~TestFrame();
  TestFrame(const TestFrame&) = delete;
  TestFrame& operator=(const TestFrame&) = delete;

  wxFrame* frame() const { return frame_; }
  wxPanel* panel() const { return panel_; }
  // Lays the panel out and shows the frame, then waits until it is drawn.
  void ShowAndSettle();

 private:
  wxFrame* frame_;
  wxPanel* panel_;
};
