// The relay board page (see relay_board_ui.h).
#include "gui/framework/relay_board_ui.h"

#include <wx/artprov.h>

#include "core/locks.h"
#include "engine/phase_objects.h"
#include "txswitch/switch.h"

namespace {

constexpr int kRelayBoardTitleText = 133;
constexpr int kRelayBoardPageId = 7062;

}  // namespace

RelayBoardPage::RelayBoardPage(wxWindow* parent)
    : TextPage(parent, kRelayBoardPageId, kRelayBoardTitleText,
               wxArtProvider::GetBitmap("zulART_MAIN_MENU_SWITCH", wxART_OTHER),
               wxArtProvider::GetBitmap("zulART_TAB_ICONS_SWITCH", wxART_OTHER)) {}

void RelayBoardPage::UpdateText() {
  wxString text = kNoSwitchText;
  {
    POLocker lock(__FILE__, __LINE__);
    PhaseObjects* objects = GetPhaseObjects();
    // Without a switch (its start failed or timed out) the page says so.
    if (objects != nullptr && objects->GetSwitch() != nullptr) {
      text = objects->GetSwitch()->GetDescription();
    }
  }
  text_->ChangeValue(text);
}
