// The relay board page: the electrode switch's status text, read under the PO lock because
// the switch belongs to the measurement manager's thread. GUI thread only.
#pragma once

#include "gui/framework/text_page.h"

// Shown when the measurement manager has no switch (it failed or timed out).
constexpr const char* kNoSwitchText = "No electrode switch\n";

class RelayBoardPage : public TextPage {
 public:
  explicit RelayBoardPage(wxWindow* parent);

  void UpdateText() override;
};
