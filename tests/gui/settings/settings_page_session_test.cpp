// The settings pages on a fake session, without the simulated program: a page shows the copy
// of the record the session hands it, and leaving it gives the session one edit that changes
// only the rows the operator changed (choice rows) and the window-list entries the list has
// (number rows); the transmitter's optional rows are those the session names at construction.
#include <gtest/gtest.h>

#include <vector>

#include "gui/fake_session.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/settings/settings_ui.h"

namespace {

ChoiceSetting* Choice(wxWindow* page, int id) {
  return dynamic_cast<ChoiceSetting*>(page->FindWindow(id));
}
NumericSetting* Numeric(wxWindow* page, int id) {
  return dynamic_cast<NumericSetting*>(page->FindWindow(id));
}

class SettingsPageSessionTest : public ::testing::Test {
 protected:
  ArtScope art_;
  TestFrame frame_;
  FakeSession session_;
};

TEST_F(SettingsPageSessionTest, TransmitterPageStoresOnlyTheChangedRows) {
  session_.transmitterRows.margin = true;
  auto* page = new SettingsPage2(frame_.panel());
  EXPECT_TRUE(page->HasMarginRow());
  EXPECT_FALSE(page->HasPowerLossRow());

  // Without an instrument the page shows nothing and leaving it stores nothing.
  page->OnActivate();
  page->OnDeactivate();
  EXPECT_EQ(0, session_.acquisitionStores);

  AcqSettings record;
  record.PowerLimitHighWatt = 249.9;
  record.MarginLimitHigh = 1.27;
  record.PowerLossLimitHighWatt = 33;
  session_.acquisition = record;
  page->OnActivate();
  EXPECT_EQ("249.9W", Choice(page, kRowMaxPowerId)->GetShownText());
  EXPECT_EQ("27%", Choice(page, kRowMarginId)->GetShownText());
  ASSERT_GE(Choice(page, kRowMaxVoltageId)->SetValue(500, -1), 0);
  ASSERT_GE(Choice(page, kRowMarginId)->SetValue(30, -1), 0);
  page->OnDeactivate();

  EXPECT_EQ(1, session_.acquisitionStores);
  const AcqSettings& stored = *session_.acquisition;
  EXPECT_EQ(500.0, stored.VoltageLimitHighVolt);
  EXPECT_DOUBLE_EQ(1.3, stored.MarginLimitHigh);
  EXPECT_EQ(249.9, stored.PowerLimitHighWatt) << "a value on no item, kept";
  EXPECT_EQ(33.0, stored.PowerLossLimitHighWatt) << "no row, kept";
  EXPECT_EQ(record.CurrentLimitHighAmpere, stored.CurrentLimitHighAmpere);
}

TEST_F(SettingsPageSessionTest, IpPageStoresTheEntriesTheListHas) {
  AcqSettings record;
  record.IP_WindowSecList = {0.04, 0.5};
  session_.acquisition = record;
  auto* page = new IPSettingsPage(frame_.panel());
  page->OnActivate();
  EXPECT_TRUE(Numeric(page, kRowIpDelayId + 1)->IsThisEnabled());
  EXPECT_FALSE(Numeric(page, kRowIpDelayId + 2)->IsThisEnabled());
  Numeric(page, kRowIpDelayId + 1)->GetTextCtrl()->ChangeValue("0.07");
  Numeric(page, kRowIpDelayId + 2)->GetTextCtrl()->ChangeValue("9");
  page->OnDeactivate();
  EXPECT_EQ((std::vector<double>{0.04, 0.07}), session_.acquisition->IP_WindowSecList);
}

}  // namespace
