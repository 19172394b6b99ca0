// Event handlers that a text box pushes onto its own handler chain so that the keypad's
// navigation and menu keys still reach its page or settings row while the box has the focus.
// The pusher pops and deletes the handler before the text box is destroyed. And the hand-over
// of a key to a window's parent, for windows whose keys the page decides.
#pragma once

#include <wx/event.h>
#include <wx/window.h>

// Hands Tab, Alt, Left, Up, Right, Down and F9 to the owner first; a key the owner handles
// stops there, every other key reaches the text box. (The global keys F4, F10 and F12 never get
// here: the main frame catches them before any window inside it.)
class TextboxCatchMoveMenuKeysHandler : public wxEvtHandler {
 public:
  explicit TextboxCatchMoveMenuKeysHandler(wxWindow* owner);

 private:
  void OnKeyDown(wxKeyEvent& event);

  wxWindow* owner_;
};

// The same kind of pushed handler without an owner: key-down and character events pass on.
class CatchMoveMenuKeysHandler : public wxEvtHandler {
 public:
  CatchMoveMenuKeysHandler();

 private:
  void OnKeyDown(wxKeyEvent& event) { event.Skip(); }
  void OnChar(wxKeyEvent& event) { event.Skip(); }
};

// Hands a key event to the window's parent, with the parent as its object; skips the event
// (default processing goes on) when the parent did not handle it.
void PassKeyToParent(wxWindow* window, wxKeyEvent& event);
