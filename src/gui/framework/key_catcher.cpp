// The key catcher (see key_catcher.h).
#include "gui/framework/key_catcher.h"

#include "gui/framework/key_handlers.h"

KeyCatcher::KeyCatcher(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(1, 1), wxBORDER_NONE) {
  SetBackgroundColour(parent->GetBackgroundColour());
  // Losing the focus ends catching, so AcceptsFocus refuses the focus again until the next Catch.
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    catching_ = false;
    event.Skip();
  });
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) { PassKeyToParent(this, event); });
}

void KeyCatcher::Catch() {
  // Set before SetFocus, because the window accepts the focus only while catching.
  catching_ = true;
  SetFocus();
}
