// A window of a pixel that holds the keyboard for a page or dialog while none of its parts
// can: a disabled or hidden window gets no keys, and the toolkit then gives them to no window
// at all, so that no page key (Alt, Tab, F10, ...) would act any more. GUI thread only.
#pragma once

#include <wx/window.h>

class KeyCatcher : public wxWindow {
 public:
  // Made in the parent's top-left corner, in the parent's background colour; the key-down
  // events it gets go to the parent.
  explicit KeyCatcher(wxWindow* parent);

  // Takes the keyboard.
  void Catch();

  // It takes the focus only when asked to catch: the parent's memory of its last focused
  // child must not bring the focus back here once a real part can take it again. Never a
  // stop of the keyboard's way round.
  bool AcceptsFocus() const override { return catching_; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

 private:
  // True from Catch until the focus leaves. It starts false: the toolkit's constructor makes
  // the window before this class exists and so never asks the override above, and nothing
  // before the first Catch may hand the focus here.
  bool catching_ = false;
};
