// Pushed key handlers of text boxes (see key_handlers.h).
#include "gui/framework/key_handlers.h"

wxBEGIN_EVENT_TABLE(TextboxCatchMoveMenuKeysHandler, wxEvtHandler)
    EVT_KEY_DOWN(TextboxCatchMoveMenuKeysHandler::OnKeyDown) wxEND_EVENT_TABLE()

        wxBEGIN_EVENT_TABLE(CatchMoveMenuKeysHandler, wxEvtHandler)
            EVT_KEY_DOWN(CatchMoveMenuKeysHandler::OnKeyDown)
                EVT_CHAR(CatchMoveMenuKeysHandler::OnChar) wxEND_EVENT_TABLE()

                    void TextboxCatchMoveMenuKeysHandler::OnKeyDown(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_TAB:
    case WXK_ALT:
    case WXK_LEFT:
    case WXK_UP:
    case WXK_RIGHT:
    case WXK_DOWN:
    case WXK_F9:
    case WXK_F10:
    case WXK_F12:
      if (owner_ != nullptr) {
        wxKeyEvent copy(event);
        if (owner_->GetEventHandler()->ProcessEvent(copy)) return;
      }
      break;
    default:
      break;
  }
  event.Skip();
}
