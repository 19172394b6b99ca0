// The instrument pages in the page frame: the GPS page's text of fix records published as the
// GPS thread publishes them (empty record, no signal or no fix, satellites used and in view,
// more in view than the record describes) and its refresh while shown; the power page's lines
// from the status-value registry. Screenshots of each page.
#include <gtest/gtest.h>
#include <wx/config.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/status_value.h"
#include "gui/framework/page_mgr.h"
#include "gui/gui_test_support.h"
#include "gui/page_frame.h"
#include "gui/settings/gps_page.h"
#include "gui/settings/power_page.h"
#include "gui/sim_instrument_scope.h"
#include "store/gps_info.h"

namespace {

std::vector<std::string> Lines(const wxString& text) {
  std::vector<std::string> lines;
  std::string all = text.utf8_string();
  size_t start = 0;
  for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(all.substr(start, end - start));
  if (start < all.size()) lines.push_back(all.substr(start));
  return lines;
}

// A fix with a time, signal 1 and a 3D fix at 48 deg 7.5 min N, 11 deg 34.5 min E, and `inView`
// satellites (as many as the table holds get entries), the first `inUse` used.
NmeaInfo Fix(int inView, int inUse) {
  NmeaInfo info;
  info.sig = 1;
  info.fix = kNmeaFix3D;
  info.lat = 4807.5;
  info.lon = 1134.5;
  info.utc.year = 126;
  info.utc.mon = 4;
  info.utc.day = 6;
  info.utc.hour = 14;
  info.utc.min = 3;
  info.utc.sec = 22;
  info.satinfo.inView = inView;
  info.satinfo.inUse = inUse;
  for (int i = 0; i < kNmeaMaxSatellites && i < inView; ++i) {
    NmeaSatellite& sat = info.satinfo.sat[i];
    sat.id = 3 + 2 * i;
    sat.inUse = i < inUse ? 1 : 0;
    sat.elevation = 10 + 5 * i;
    sat.azimuth = 30 * i;
    sat.signal = 20 + i;
  }
  return info;
}

constexpr const char* kPosition = "GPS pos= Lat:  48.125000 Lon: 11.575000";
constexpr const char* kTime = "UTC time= 2026-05-06 14:03:22";
constexpr const char* kNoTime = "UTC time=  -- no time --";

TEST(GpsPageTextTest, LinesOfAFix) {
  struct Case {
    const char* legend;
    NmeaInfo info;
    std::vector<std::string> head;  // the first three lines
    int prnLines;
    int usedLines;
  };
  NmeaInfo noSignal = Fix(0, 0);
  noSignal.sig = 0;
  NmeaInfo noFix = Fix(0, 0);
  noFix.fix = kNmeaFixBad;
  std::vector<Case> cases = {
      {"the empty record",
       EmptyNmeaInfo(),
       {"GPS pos= Lat:   0.000000 Lon:  0.000000", "GPS fix=1 sig=0 0/00", kNoTime},
       0,
       0},
      {"sig 0 with a time", noSignal, {kPosition, "GPS fix=3 sig=0 0/00", kNoTime}, 0, 0},
      {"fix 1 with a time", noFix, {kPosition, "GPS fix=1 sig=1 0/00", kNoTime}, 0, 0},
      {"5 in view, 3 used", Fix(5, 3), {kPosition, "GPS fix=3 sig=1 3/05", kTime}, 5, 3},
      {"14 in view: the table's 12", Fix(14, 9), {kPosition, "GPS fix=3 sig=1 9/14", kTime}, 12, 9},
      {"a negative count: none", Fix(-1, 0), {kPosition, "GPS fix=3 sig=1 0/-1", kTime}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::vector<std::string> lines = Lines(GpsPageText(c.info));
    ASSERT_EQ(3u + c.prnLines, lines.size());
    EXPECT_EQ(c.head, std::vector<std::string>(lines.begin(), lines.begin() + 3));
    int used = 0;
    for (int i = 0; i < c.prnLines; ++i) {
      const std::string& line = lines[3 + i];
      EXPECT_EQ(0u, line.rfind("PRN", 0)) << line;
      if (line[6] == '*') ++used;
    }
    EXPECT_EQ(c.usedLines, used);
  }
  // One satellite line in full.
  EXPECT_EQ("PRN05:* Elevation=15 Azimuth= 30 Sig=21 dB", Lines(GpsPageText(Fix(5, 3)))[4]);
  EXPECT_EQ("PRN11:  Elevation=30 Azimuth=120 Sig=24 dB", Lines(GpsPageText(Fix(5, 3)))[7]);
}

class InstrumentPagesTest : public ::testing::Test {
 protected:
  InstrumentPagesTest() { instrument_ = pages_.categories[3]; }
  ~InstrumentPagesTest() override { StopGps(); }

  void Show(ZulPage* page) {
    instrument_->AddPage(page);
    pages_.ShowAndSettle();
    pages_.pageMgr->ShowWindow(page->GetId());
    ASSERT_EQ(page, pages_.pageMgr->GetCurrentPage());
  }

  ArtScope art_;
  SimInstrumentScope sim_{WithEngineSession()};
  PageFrame pages_;
  CategoryWithTabs* instrument_ = nullptr;
};

// The period comes from the configuration; the shown text follows new fixes while the page is
// shown, stays when it is left and is rebuilt at once on return.
TEST_F(InstrumentPagesTest, GpsPageFollowsTheFixWhileShown) {
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write(kGpsPagePeriodKey, 1000L);
  }
  StopGps();
  auto* page = new GPSPage(instrument_);
  EXPECT_EQ(kGpsPageId, page->GetId());
  EXPECT_EQ(1000, page->GetPeriodMs());
  Show(page);
  EXPECT_TRUE(page->GetTimer()->IsRunning());
  EXPECT_EQ(GpsPageText(EmptyNmeaInfo()), page->GetText()->GetLabel());

  const NmeaInfo first = Fix(5, 3);
  PublishGpsInfo(first);
  EXPECT_TRUE(PumpUntil([&] { return page->GetText()->GetLabel() == GpsPageText(first); }, 5000));
  SaveScreenshot(pages_.frame, "gps_page");

  // Left: no refresh.
  pages_.pageMgr->ShowWindow(PageId(3, 0));
  EXPECT_FALSE(page->IsActive());
  EXPECT_FALSE(page->GetTimer()->IsRunning());
  const NmeaInfo second = Fix(14, 9);
  PublishGpsInfo(second);
  PumpEvents(50);
  EXPECT_EQ(GpsPageText(first), page->GetText()->GetLabel());

  // Back: the newest fix at once.
  pages_.pageMgr->ShowWindow(kGpsPageId);
  EXPECT_EQ(GpsPageText(second), page->GetText()->GetLabel());
  EXPECT_TRUE(page->GetTimer()->IsRunning());

  // A missing key gives 5000 and is written back.
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->DeleteEntry(kGpsPagePeriodKey);
  }
  GPSPage other(pages_.frame);
  EXPECT_EQ(5000, other.GetPeriodMs());
  long stored = 0;
  wxMutexLocker lock(ConfigMutex);
  EXPECT_TRUE(wxConfigBase::Get()->Read(kGpsPagePeriodKey, &stored));
  EXPECT_EQ(5000, stored);
}

// The three values as the external I/O thread defines them at its start.
void DefinePowerValues(StatusValueRegistry& registry, const char* batteryName) {
  struct Definition {
    int id;
    const char* name;
    const char* shortName;
    const char* unit;
  };
  const Definition definitions[] = {
      {STATUS_INTERNAL_BATTERY, batteryName, "Int", "V"},
      {STATUS_EXTERNAL_POWER, "External Power voltage", "Ext", "V"},
      {STATUS_TEMPERATURE, "Temperature", "Temp", "C"},
  };
  for (const Definition& d : definitions) {
    StatusValue record;
    record.name = d.name;
    record.shortName = d.shortName;
    record.unit = d.unit;
    registry.Define(d.id, record);
  }
}

TEST(PowerSourceTextTest, LinesOfTheRegistry) {
  StatusValueRegistry none;
  EXPECT_EQ("No power source information available", PowerSourceText(none));

  StatusValueRegistry registry;
  DefinePowerValues(registry, "Internal Battery voltage");
  EXPECT_EQ(
      "Internal Battery voltage (No information)\n"
      "External Power voltage (No information)\n"
      "Temperature (No information)\n",
      PowerSourceText(registry));

  // Battery readings 12.6, 11.9, 12.34; the power only 9.87; the temperature not yet.
  for (double volts : {12.6, 11.9, 12.34}) registry.Set(STATUS_INTERNAL_BATTERY, volts);
  registry.Set(STATUS_EXTERNAL_POWER, 9.87);
  EXPECT_EQ(
      "Internal Battery voltage      : 12.3V [11.9V - 12.6V]\n"
      "External Power voltage        :  9.9V [ 9.9V -  9.9V]\n"
      "Temperature (No information)\n",
      PowerSourceText(registry));

  // A name over 30 characters in full, then ": "; an undefined id is left out.
  StatusValueRegistry longName;
  DefinePowerValues(longName, "Internal Battery voltage of the main pack");
  longName.Set(STATUS_INTERNAL_BATTERY, 7.25);
  StatusValue temperature;
  temperature.name = "Temperature";
  longName.Define(STATUS_EXTERNAL_POWER, StatusValue());  // defined, nameless
  EXPECT_EQ(
      "Internal Battery voltage of the main pack:  7.2V [ 7.2V -  7.2V]\n"
      " (No information)\n"
      "Temperature (No information)\n",
      PowerSourceText(longName));
  StatusValueRegistry onlyTemperature;
  temperature.unit = "C";
  onlyTemperature.Define(STATUS_TEMPERATURE, temperature);
  onlyTemperature.Set(STATUS_TEMPERATURE, -4.04);
  EXPECT_EQ("Temperature                   : -4.0C [-4.0C - -4.0C]\n",
            PowerSourceText(onlyTemperature));
}

// The page on the process's registry: none of the ids, then the values defined but not
// measured, then measured; each refresh shows only the current lines.
TEST_F(InstrumentPagesTest, PowerPageShowsTheRegistryAtEachRefresh) {
  auto* page = new PowerPage(instrument_);
  EXPECT_EQ(kPowerPageId, page->GetId());
  Show(page);
  EXPECT_EQ("No power source information available", page->GetTextCtrl()->GetValue());
  EXPECT_EQ(0, page->GetLineCount());

  DefinePowerValues(*GetStatusValues(), "Internal Battery voltage");
  page->UpdateText();
  EXPECT_EQ(3, page->GetLineCount());
  EXPECT_EQ(PowerSourceText(*GetStatusValues()), page->GetTextCtrl()->GetValue());
  const std::string shown = page->GetTextCtrl()->GetValue().utf8_string();
  EXPECT_EQ(3, std::count(shown.begin(), shown.end(), '\n'));

  GetStatusValues()->Set(STATUS_INTERNAL_BATTERY, 12.34);
  GetStatusValues()->Set(STATUS_EXTERNAL_POWER, 14.1);
  GetStatusValues()->Set(STATUS_TEMPERATURE, 23.5);
  page->UpdateText();
  EXPECT_EQ(PowerSourceText(*GetStatusValues()), page->GetTextCtrl()->GetValue());
  EXPECT_EQ(3, page->GetLineCount());
  SaveScreenshot(pages_.frame, "power_page");
}

}  // namespace
