// A window of a pixel that holds the keyboard for a page or dialog while none of its parts
// can: a disabled or hidden window gets no keys, and the toolkit then gives them to no window
// at all, so that no page key (Alt, Tab, F10, ...) would act any more. GUI thread only.
#pragma once

#include <wx/window.h>

class KeyCatcher : public wxWindow {
 public:
  // Key-down events it gets are offered to `keysTo` (none: they end here). Made in the
  // parent's top-left corner, in the parent's background colour.
  KeyCatcher(wxWindow* parent, wxWindow* keysTo);

  // Takes the keyboard.
  void Catch();

  // It takes the focus only when asked to catch: the parent's memory of its last focused
  // child must not bring the focus back here once a real part can take it again. Never a
  // stop of the keyboard's way round.
  bool AcceptsFocus() const override { return catching_; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

 private:
  void OnKeyDown(wxKeyEvent& event);

  wxWindow* keysTo_;
  // True while made, so that the toolkit lets the window take the focus at all.
  bool catching_ = true;
};

// Whether the window that has the focus lies in `window` (or is it) and can get keys: enabled
// and on the screen.
bool HoldsKeyboard(const wxWindow* window);
