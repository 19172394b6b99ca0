// The status bar: the battery level from the supply voltages (both rules and their edges),
// the level rule at the image boundaries, the GPS level, a level set from outside until the
// next tick, the local time in field 5, and missing images.
#include "gui/framework/status_bar.h"

#include <gtest/gtest.h>
#include <wx/datetime.h>
#include <wx/frame.h>
#include <wx/log.h>

#include "core/status_value.h"
#include "gui/gui_test_support.h"
#include "gui/page_frame.h"

namespace {

// Defines the id with a default StatusValue before setting it, so a value can be set even for an
// id nothing has defined yet.
void SetStatus(int id, double value) {
  StatusValue record;
  GetStatusValues()->Define(id, record);
  GetStatusValues()->Set(id, value);
}

class StatusBarTest : public ::testing::Test {
 protected:
  StatusBarTest() {
    pages_.ShowAndSettle();
    bar_ = pages_.statusBar;
  }
  // The status values are global and outlive the fixture, so the three ids the tests set go back
  // to 0; otherwise the next test would start from this one's voltages or GPS level.
  ~StatusBarTest() override {
    for (int id : {STATUS_GPS_SIGNAL, STATUS_INTERNAL_BATTERY, STATUS_EXTERNAL_POWER}) {
      SetStatus(id, 0);
    }
  }

  bool BatteryShows(int index) {
    return SameBitmap(bar_->GetBatteryIcon()->GetBitmap(),
                      bar_->GetBatteryImages().GetBitmap(index));
  }
  bool GpsShows(int index) {
    return SameBitmap(bar_->GetGpsLevelIcon()->GetBitmap(),
                      bar_->GetLevelImages().GetBitmap(index));
  }

  ArtScope art_;
  PageFrame pages_;
  StatusBar* bar_ = nullptr;
};

// Each case checks BatteryPercent on its own, then sends the same voltages through the status
// values and UpdateFields to the icon. External 12.0 V gives 64 % (image 3); 0 V external falls
// back to the internal rule (53 %, image 2); exactly 9.5 V external also takes the internal rule,
// whose 131 % still shows the last image, 4.
TEST_F(StatusBarTest, BatteryFollowsTheExternalOrTheInternalSupply) {
  ASSERT_EQ(5, bar_->GetBatteryImageCount());
  ASSERT_EQ(5, bar_->GetLevelImageCount());
  struct Case {
    const char* legend;
    double externalV;
    double internalV;
    int percent;
    int image;
  };
  const Case cases[] = {
      {"external 12.0 V: external rule", 12.0, 10.0, 64, 3},
      {"no external supply: internal rule", 0.0, 10.0, 53, 2},
      {"internal below external: external rule, negative", 9.0, 8.0, -84, 0},
      {"external exactly 9.5 V: internal rule", 9.5, 12.0, 131, 4},
      {"internal full: exactly 100", 0.0, 11.2, 100, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.percent, BatteryPercent(c.internalV, c.externalV));
    SetStatus(STATUS_EXTERNAL_POWER, c.externalV);
    SetStatus(STATUS_INTERNAL_BATTERY, c.internalV);
    bar_->UpdateFields();
    EXPECT_TRUE(BatteryShows(c.image));
  }
  SaveScreenshot(pages_.frame, "status_bar");
}

TEST_F(StatusBarTest, LevelImagesChangeAtTheBoundaries) {
  struct Case {
    int percent;
    int image;
  };
  // With five images, LevelImageIndex gives 0 for 0 to 19 and 1 from 20, and image 4 starts at 80;
  // values outside 0 to 100 clamp, so -5 gives 0 and 250 gives 4.
  for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{19, 0}, Case{20, 1}, Case{51, 2}, Case{79, 3},
                        Case{80, 4}, Case{100, 4}, Case{250, 4}}) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(c.image, LevelImageIndex(c.percent, 5));
  }
  for (const Case& c : {Case{51, 2}, Case{100, 4}, Case{0, 0}, Case{-5, 0}}) {
    SCOPED_TRACE(c.percent);
    SetStatus(STATUS_GPS_SIGNAL, c.percent);
    bar_->UpdateFields();
    EXPECT_TRUE(GpsShows(c.image));
  }
}

// SetBatteryLevel(45) changes the icon at once (image 2) without a tick; the next UpdateFields
// recomputes from the stored 11.2 V (100 %, image 4) and replaces it.
TEST_F(StatusBarTest, LevelFromOutsideHoldsUntilTheNextTick) {
  SetStatus(STATUS_INTERNAL_BATTERY, 11.2);
  bar_->SetBatteryLevel(45);
  EXPECT_TRUE(BatteryShows(2));
  bar_->UpdateFields();
  EXPECT_TRUE(BatteryShows(4));
}

TEST_F(StatusBarTest, FieldFiveShowsTheLocalTime) {
  // The clock is read before and after UpdateFields, so a minute change between the two reads
  // still passes; the text must be HH:MM, five characters.
  const wxString before = wxDateTime::Now().Format("%H:%M");
  bar_->UpdateFields();
  const wxString shown = bar_->GetStatusText(kStatusTimeField);
  const wxString after = wxDateTime::Now().Format("%H:%M");
  EXPECT_TRUE(shown == before || shown == after) << shown;
  EXPECT_EQ(5u, shown.length());
  EXPECT_TRUE(bar_->GetTimer().IsRunning());
}

TEST_F(StatusBarTest, IconsLieSideBySideAndTheFreeFieldHoldsTheLongestProgressText) {
  const std::vector<wxStaticBitmap*> icons = bar_->GetIcons();
  const wxRect bar(wxPoint(0, 0), bar_->GetClientSize());
  for (size_t i = 0; i < icons.size(); ++i) {
    SCOPED_TRACE("icon " + std::to_string(i));
    EXPECT_TRUE(bar.Contains(icons[i]->GetRect()));
    for (size_t j = i + 1; j < icons.size(); ++j) {
      EXPECT_FALSE(icons[i]->GetRect().Intersects(icons[j]->GetRect())) << "and icon " << j;
    }
  }
  wxRect field0;
  ASSERT_TRUE(bar_->GetFieldRect(0, field0));
  EXPECT_LE(field0.GetRight(), icons.front()->GetRect().GetLeft());

  // Drawn, the text needs no ellipsis; a longer one gets one instead of being cut.
  struct Case {
    const char* text;
    bool ellipsized;
  };
  // The first text fits field 0 without an ellipsis; the second is longer and must get one.
  // Refresh, Update and the pumped events make the field draw before IsEllipsized is read.
  for (const Case& c : {Case{"Measuring: 1234/5678 Auto range n=0", false},
                        Case{"Measuring: 12345/56789 POLARITYSWITCH n=123 and some more", true}}) {
    SCOPED_TRACE(c.text);
    bar_->SetStatusText(c.text, 0);
    bar_->Refresh();
    bar_->Update();
    PumpEvents(20);
    EXPECT_EQ(c.ellipsized, bar_->GetField(0).IsEllipsized());
  }
  bar_->SetStatusText("Measuring: 1234/5678 Auto range n=0", 0);
  SaveScreenshot(pages_.frame, "status_bar_long_text");
}

TEST(StatusBarWithoutImages, IconsStayEmpty) {
  TempDir emptyImages;
  // The ArtScope points at an empty directory, so no image file exists: both image lists stay
  // empty, and the icons hold no valid bitmap even after a level is set and UpdateFields runs.
  ArtScope art(emptyImages.path().string());
  wxLogNull quiet;  // the toolkit's lines on the missing files
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bar", wxPoint(0, 0), wxSize(640, 480));
  auto* bar = new StatusBar(frame);
  frame->SetStatusBar(bar);
  frame->Show();
  PumpEvents(20);
  EXPECT_EQ(0, bar->GetBatteryImageCount());
  EXPECT_EQ(0, bar->GetLevelImageCount());
  bar->SetBatteryLevel(80);
  bar->UpdateFields();
  EXPECT_FALSE(bar->GetBatteryIcon()->GetBitmap().IsOk());
  EXPECT_FALSE(bar->GetGpsLevelIcon()->GetBitmap().IsOk());
  frame->Destroy();
  PumpEvents(5);
}

}  // namespace
