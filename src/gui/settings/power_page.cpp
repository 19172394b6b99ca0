// The power page (see power_page.h).
#include "gui/settings/power_page.h"

#include <wx/artprov.h>

namespace {

constexpr int kPowerTitleText = 64;
constexpr const char* kNoPowerInfoText = "No power source information available";
const int kShownValues[] = {STATUS_INTERNAL_BATTERY, STATUS_EXTERNAL_POWER, STATUS_TEMPERATURE};

// The line of one status value; false for an id the registry does not hold.
bool StatusLine(const StatusValueRegistry& registry, int id, wxString* line) {
  StatusValue value;
  if (!registry.Get(id, &value)) return false;
  if (!value.valueValid) {
    *line = wxString::Format("%s (No information)\n", value.GetName(false));
  } else {
    const wxString unit = value.GetText();
    *line = wxString::Format("%-30s: %4.1f%s [%4.1f%s - %4.1f%s]\n", value.GetName(false),
                             value.value, unit, value.min, unit, value.max, unit);
  }
  return true;
}

}  // namespace

wxString PowerSourceText(const StatusValueRegistry& registry) {
  wxString text;
  for (int id : kShownValues) {
    wxString line;
    if (StatusLine(registry, id, &line)) text += line;
  }
  return text.empty() ? wxString(kNoPowerInfoText) : text;
}

PowerPage::PowerPage(wxWindow* parent)
    : TextPage(parent, kPowerPageId, kPowerTitleText,
               wxArtProvider::GetBitmap("zulART_MAIN_MENU_POWER", wxART_OTHER),
               wxArtProvider::GetBitmap("zulART_TAB_ICONS_POWER", wxART_OTHER)) {}

void PowerPage::UpdateText() {
  lineCount_ = 0;
  for (int id : kShownValues) WriteLine(id);
  if (lineCount_ < 1) text_->ChangeValue(kNoPowerInfoText);
}

void PowerPage::WriteLine(int statusValueId) {
  wxString line;
  if (!StatusLine(*GetStatusValues(), statusValueId, &line)) return;
  // The first line replaces the old text, so that a refresh shows only this one's values.
  if (lineCount_ == 0) {
    text_->ChangeValue(line);
  } else {
    text_->AppendText(line);
  }
  ++lineCount_;
}
