// The relay board page: the electrode switch's status text, read through the session because
// the switch belongs to the measurement manager's thread. Before the first reading (the boards
// were held by a run) the page shows no text and asks again shortly. GUI thread only.
#pragma once

#include "gui/framework/boards_reading_retry.h"
#include "gui/framework/text_page.h"

// Shown when the measurement manager has no switch (it failed or timed out).
constexpr const char* kNoSwitchText = "No electrode switch\n";

class RelayBoardPage : public TextPage {
 public:
  explicit RelayBoardPage(wxWindow* parent);

  void UpdateText() override;

 private:
  BoardsReadingRetry retry_;
};
