// Pushed key handlers of text boxes (see key_handlers.h).
#include "gui/framework/key_handlers.h"

TextboxCatchMoveMenuKeysHandler::TextboxCatchMoveMenuKeysHandler(wxWindow* owner) : owner_(owner) {
  Bind(wxEVT_KEY_DOWN, &TextboxCatchMoveMenuKeysHandler::OnKeyDown, this);
}

CatchMoveMenuKeysHandler::CatchMoveMenuKeysHandler() {
  Bind(wxEVT_KEY_DOWN, &CatchMoveMenuKeysHandler::OnKeyDown, this);
  Bind(wxEVT_CHAR, &CatchMoveMenuKeysHandler::OnChar, this);
}

void TextboxCatchMoveMenuKeysHandler::OnKeyDown(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_TAB:
    case WXK_ALT:
    case WXK_LEFT:
    case WXK_UP:
    case WXK_RIGHT:
    case WXK_DOWN:
    case WXK_F9:
      if (owner_ != nullptr) {
        // The owner gets a copy; only when the owner's handlers process it does the key stop here,
        // otherwise the original is skipped on to the text box.
        wxKeyEvent copy(event);
        if (owner_->GetEventHandler()->ProcessEvent(copy)) return;
      }
      break;
    default:
      break;
  }
  event.Skip();
}

void PassKeyToParent(wxWindow* window, wxKeyEvent& event) {
  wxWindow* parent = window->GetParent();
  // A window without a parent has no one to hand the key to, so default processing goes on.
  if (parent == nullptr) {
    event.Skip();
    return;
  }
  wxKeyEvent copy(event);
  // The copy names the parent as its object, so the parent's handlers get the parent from
  // GetEventObject rather than the child.
  copy.SetEventObject(parent);
  if (!parent->GetEventHandler()->ProcessEvent(copy)) event.Skip();
}
