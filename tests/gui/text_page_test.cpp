// Text pages: the refresh period from the configuration (missing, zero, negative), fresh text
// at activation and periodic refresh only while active, the storage text's lines, the storage
// page on the simulated data storage, and the relay board page without and with the simulated
// electrode switch, and while another thread holds the boards.
#include "gui/framework/text_page.h"

#include <gtest/gtest.h>
#include <wx/config.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/config.h"
#include "engine/phase_objects.h"
#include "gui/framework/relay_board_ui.h"
#include "gui/gui_test_support.h"
#include "gui/page_frame.h"
#include "gui/sim_instrument_scope.h"
#include "txswitch/switch.h"

namespace {

// A short refresh period for the tests.
constexpr int kShortPeriodMs = 20;

class CountingTextPage : public TextPage {
 public:
  explicit CountingTextPage(wxWindow* parent)
      : TextPage(parent, 8999, 131, wxNullBitmap, wxNullBitmap) {}
  void UpdateText() override {
    ++updates;
    TextPage::UpdateText();
  }
  int updates = 0;
};

bool ReadPeriodKey(long* value) {
  wxMutexLocker lock(ConfigMutex);
  return wxConfigBase::Get()->Read(kTextPagePeriodKey, value);
}

void WritePeriodKey(long value) {
  wxMutexLocker lock(ConfigMutex);
  wxConfigBase::Get()->Write(kTextPagePeriodKey, value);
}

class TextPageTest : public ::testing::Test {
 protected:
  ArtScope art_;
  TestFrame frame_;
};

TEST_F(TextPageTest, PeriodComesFromTheKeyAndNeverFromZeroOrBelow) {
  struct Case {
    const char* legend;
    bool present;
    long stored;
    int period;
    long keyAfter;
  };
  const Case cases[] = {
      {"missing: 5000, written back", false, 0, 5000, 5000},
      {"250 as stored", true, 250, 250, 250},
      {"0 counts as 5000, the key keeps 0", true, 0, 5000, 0},
      {"negative counts as 5000, the key keeps it", true, -3, 5000, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    {
      wxMutexLocker lock(ConfigMutex);
      wxConfigBase::Get()->DeleteEntry(kTextPagePeriodKey);
    }
    if (c.present) WritePeriodKey(c.stored);
    CountingTextPage page(frame_.panel());
    EXPECT_EQ(c.period, page.GetPeriodMs());
    long key = 0;
    ASSERT_TRUE(ReadPeriodKey(&key));
    EXPECT_EQ(c.keyAfter, key);
  }
}

TEST_F(TextPageTest, ActivationShowsTextAtOnceAndTheTimerRefreshesOnlyWhileActive) {
  WritePeriodKey(kShortPeriodMs);
  CountingTextPage page(frame_.panel());
  frame_.ShowAndSettle();
  PumpEvents(3 * kShortPeriodMs);
  EXPECT_EQ(0, page.updates);

  page.OnActivate();
  EXPECT_EQ(1, page.updates);
  EXPECT_EQ("TEXTPAGE\n", page.GetTextCtrl()->GetValue());
  EXPECT_TRUE(PumpUntil([&] { return page.updates >= 3; }, 2000));

  page.OnDeactivate();
  EXPECT_FALSE(page.IsActive());
  const int after = page.updates;
  PumpEvents(5 * kShortPeriodMs);
  EXPECT_EQ(after, page.updates);
}

TEST(StorageText, ThreeLinesTheFirstTwoWithABlankBeforeTheLineFeed) {
  EXPECT_EQ(
      "Internal Data Storage Free:       <?> Total:       <?> \n"
      "Internal System Storage        <?>/       <?> \n"
      "Protocols directory: /usr/protocols\n",
      StorageText(0, 0, 0, 0, "/usr/protocols"));
  const wxString text = StorageText(1536, 3 * 1024 * 1024, 0, 10, "p");
  EXPECT_TRUE(text.StartsWith("Internal Data Storage Free:    1.5 KB Total:    3.0 MB \n")) << text;
  EXPECT_NE(wxNOT_FOUND, text.Find("Internal System Storage        <?>/")) << text;
}

// ---------------------------------------------------------------------------------------
// The instrument's text pages in the page frame, on the simulated instrument

class InstrumentTextPagesTest : public ::testing::Test {
 protected:
  InstrumentTextPagesTest() { instrument_ = pages_.categories[3]; }
  ~InstrumentTextPagesTest() override { DestroyPhaseObjects(); }

  static SimInstrumentOptions SimOptionsOfTheRelayPage() {
    SimInstrumentOptions options = WithEngineSession();
    options.sim.relays.board.minPulseUs = 1000;
    options.sim.relays.board.minDriverReleaseUs = 150;
    return options;
  }

  // Adds the page to the instrument category and shows it.
  void Show(TextPage* page) {
    instrument_->AddPage(page);
    pages_.ShowAndSettle();
    pages_.pageMgr->ShowWindow(page->GetId());
    ASSERT_EQ(page, pages_.pageMgr->GetCurrentPage());
  }

  ArtScope art_;
  SimInstrumentScope sim_{SimOptionsOfTheRelayPage()};
  PageFrame pages_;
  CategoryWithTabs* instrument_ = nullptr;
};

TEST_F(InstrumentTextPagesTest, StoragePageMeasuresTheSimulatedStorage) {
  auto* page = new StoragePage(instrument_);
  EXPECT_EQ(7056, page->GetId());
  Show(page);
  const std::filesystem::space_info space = std::filesystem::space(sim_.StorageRoot());
  const wxString first = page->GetTextCtrl()->GetValue().BeforeFirst('\n');
  EXPECT_EQ(StorageText(space.available, space.capacity, 0, 0, "").BeforeFirst('\n'), first);
  EXPECT_EQ(wxNOT_FOUND, first.Find("<?>"));
  EXPECT_EQ(3u, page->GetTextCtrl()->GetNumberOfLines() - 1);
  SaveScreenshot(pages_.frame, "storage_page");

  // The text field hands Tab to the page, which moves on to the next page.
  SendKeyDown(page->GetTextCtrl(), WXK_TAB);
  PumpEvents(10);
  EXPECT_NE(page, pages_.pageMgr->GetCurrentPage());
  EXPECT_FALSE(page->GetTimer().IsRunning());
}

// A relay switch whose relays switch in short pulses.
std::shared_ptr<S2Switch> QuickRelaySwitch() {
  SwitchOptions options;
  options.timing.pulseUs = 1500;
  options.timing.driverModeDropUs = 20;
  options.timing.driverReleaseUs = 200;
  options.timing.readBackSettleUs = 0;
  return std::make_shared<S2Switch>(SwitchPeers(), options);
}

TEST_F(InstrumentTextPagesTest, RelayBoardPageShowsTheSwitchOrSaysThereIsNone) {
  auto* page = new RelayBoardPage(instrument_);
  EXPECT_EQ(7062, page->GetId());
  Show(page);
  // Without the hardware holder, and with it but no switch.
  EXPECT_EQ(kNoSwitchText, page->GetTextCtrl()->GetValue());
  CreatePhaseObjects();
  page->UpdateText();
  EXPECT_EQ(kNoSwitchText, page->GetTextCtrl()->GetValue());

  auto relaySwitch = QuickRelaySwitch();
  const wxString expected = relaySwitch->GetDescription();
  GetPhaseObjects()->SetSwitch(relaySwitch);
  page->OnDeactivate();
  pages_.pageMgr->ShowWindow(page->GetId());
  EXPECT_EQ(expected, page->GetTextCtrl()->GetValue());
  EXPECT_NE(wxNOT_FOUND, expected.Find("Set matrix")) << expected;
  SaveScreenshot(pages_.frame, "relay_board_page");
}

// While another thread holds the boards (a run being prepared), the page's first reading does
// not wait for them: it shows no reading yet (never "no switch"), and the switch as soon as the
// boards are free. Later readings while they are held show the last one at once.
TEST_F(InstrumentTextPagesTest, RelayBoardPageShowsItsFirstReadingOnceTheBoardsAreFree) {
  // Far longer than any wait a page may make: a page that waits fails rather than hangs.
  constexpr auto kHoldLimit = std::chrono::seconds(30);
  CreatePhaseObjects();
  auto relaySwitch = QuickRelaySwitch();
  const wxString expected = relaySwitch->GetDescription();
  GetPhaseObjects()->SetSwitch(relaySwitch);
  auto* page = new RelayBoardPage(instrument_);
  {
    BoardsHeldElsewhere held(kHoldLimit);
    Show(page);
    EXPECT_FALSE(held.Released()) << "the page waited for the boards";
    EXPECT_EQ("", page->GetTextCtrl()->GetValue());
    held.Release();
    EXPECT_TRUE(PumpUntil([&] { return page->GetTextCtrl()->GetValue() == expected; }))
        << page->GetTextCtrl()->GetValue();
  }
  {
    BoardsHeldElsewhere held(kHoldLimit);
    page->UpdateText();
    EXPECT_FALSE(held.Released()) << "the page waited for the boards";
    EXPECT_EQ(expected, page->GetTextCtrl()->GetValue());
  }
}

}  // namespace
