// The power page: the internal battery voltage, the external power voltage and the board
// temperature with their lowest and highest values since start-up, one line each, as the
// status-value registry holds them. A text page; GUI thread only.
#pragma once

#include "core/status_value.h"
#include "gui/framework/text_page.h"

constexpr int kPowerPageId = 7063;

// The page's text from the registry: one line per defined value of the three, or the note
// that there is none.
wxString PowerSourceText(const StatusValueRegistry& registry);

class PowerPage : public TextPage {
 public:
  explicit PowerPage(wxWindow* parent);

  void UpdateText() override;

  int GetLineCount() const { return lineCount_; }

 private:
  // Writes the line of the status value; nothing for an id the registry does not hold.
  void WriteLine(int statusValueId);

  int lineCount_ = 0;
};
