// The key catcher (see key_catcher.h).
#include "gui/framework/key_catcher.h"

KeyCatcher::KeyCatcher(wxWindow* parent, wxWindow* keysTo)
    : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(1, 1), wxBORDER_NONE), keysTo_(keysTo) {
  SetBackgroundColour(parent->GetBackgroundColour());
  catching_ = false;
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    catching_ = false;
    event.Skip();
  });
  Bind(wxEVT_KEY_DOWN, &KeyCatcher::OnKeyDown, this);
}

void KeyCatcher::Catch() {
  catching_ = true;
  SetFocus();
}

void KeyCatcher::OnKeyDown(wxKeyEvent& event) {
  if (keysTo_ == nullptr) {
    event.Skip();
    return;
  }
  wxKeyEvent copy(event);
  copy.SetEventObject(keysTo_);
  if (!keysTo_->GetEventHandler()->ProcessEvent(copy)) event.Skip();
}

bool HoldsKeyboard(const wxWindow* window) {
  const wxWindow* focus = wxWindow::FindFocus();
  return focus != nullptr &&
         (focus == window || window->IsDescendant(const_cast<wxWindow*>(focus))) &&
         focus->IsEnabled() && focus->IsShownOnScreen();
}
