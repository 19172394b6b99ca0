// The relay board page (see relay_board_ui.h).
#include "gui/framework/relay_board_ui.h"

#include <wx/artprov.h>

#include "gui/framework/instrument_session.h"

namespace {

constexpr int kRelayBoardTitleText = 133;
constexpr int kRelayBoardPageId = 7062;

}  // namespace

RelayBoardPage::RelayBoardPage(wxWindow* parent)
    : TextPage(parent, kRelayBoardPageId, kRelayBoardTitleText,
               wxArtProvider::GetBitmap("zulART_MAIN_MENU_SWITCH", wxART_OTHER),
               wxArtProvider::GetBitmap("zulART_TAB_ICONS_SWITCH", wxART_OTHER)),
      retry_([this] {
        if (active_) UpdateText();
      }) {}

void RelayBoardPage::UpdateText() {
  const InstrumentSession::BoardsReading<std::optional<wxString>> reading =
      GetSession().RelayBoardDescription();
  if (reading.pending) {
    // Not read yet: no text, rather than a switch that would seem to be missing.
    text_->ChangeValue(wxString());
    retry_.AskSoon();
    return;
  }
  // Without a switch (its start failed or timed out) the page says so.
  text_->ChangeValue(reading.value.value_or(wxString(kNoSwitchText)));
}
