// The electrode table on the simulated instrument: the rows of a spread of one cable with 32
// electrodes, the selection over refills, the option menu's single and bulk operations with
// the messages they send, the rows the electrode test's message updates, and a spread that is
// replaced while the menu is open; and the table following a contact test on the simulated
// field with one electrode without contact.
#include "gui/pages/electrode_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/locks.h"
#include "core/message.h"
#include "core/ui_message_server.h"
#include "engine/instrument.h"
#include "gui/framework/main_frame.h"
#include "gui/framework/page_mgr.h"
#include "gui/framework/settings_list.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "gui/storage_reuse.h"
#include "layout/acquisition_settings.h"
#include "layout/electrode.h"
#include "layout/spread.h"
#include "sim/sim_device_provider.h"

namespace {

std::string Text(const wxString& text) { return text.utf8_string(); }

// One cable "Cable1" of 32 electrodes E1..E32 (ids 1..32) a take-out apart.
void WriteCableSpread(const std::string& path) {
  std::ofstream out(path);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Spread>\n<Name>Long line</Name>\n"
         "<PoleMode>NoPol</PoleMode>\n<Cable>\n<Name>Cable1</Name>\n<Id>1</Id>\n<X>0</X>\n";
  for (int id = 1; id <= 32; ++id) {
    out << "<Electrode><Id>" << id << "</Id><Name>E" << id << "</Name><X>" << id - 1
        << "</X><Usage>tx rx</Usage><SwitchAddress>" << id << "</SwitchAddress></Electrode>\n";
  }
  out << "</Cable>\n</Spread>\n";
}

// The row of electrode Ek: the spread and the cable come first.
long RowOf(int k) { return k + 1; }

// The loaded spread's electrode Ek; the caller holds the Instrument lock.
Electrode* ElectrodeK(int k) { return GetInstrument()->GetSpread()->GetElectrode(size_t(k)); }

// Counts the electrode and data-point events the application's handler sees.
class EventCounter {
 public:
  EventCounter() {
    GetAppEvtHandler()->Bind(wxEventTypeTag<ZulEvent>(zulEVT_ELECTRODES_CHANGED),
                             &EventCounter::OnElectrodes, this);
    GetAppEvtHandler()->Bind(wxEventTypeTag<ZulEvent>(zulEVT_DATAPOINTS_CHANGED),
                             &EventCounter::OnDatapoints, this);
  }
  ~EventCounter() {
    GetAppEvtHandler()->Unbind(wxEventTypeTag<ZulEvent>(zulEVT_ELECTRODES_CHANGED),
                               &EventCounter::OnElectrodes, this);
    GetAppEvtHandler()->Unbind(wxEventTypeTag<ZulEvent>(zulEVT_DATAPOINTS_CHANGED),
                               &EventCounter::OnDatapoints, this);
  }
  int electrodes = 0;
  int datapoints = 0;

 private:
  void OnElectrodes(ZulEvent& event) {
    ++electrodes;
    event.Skip();
  }
  void OnDatapoints(ZulEvent& event) {
    ++datapoints;
    event.Skip();
  }
};

// Moves the selection to the row with Up and Down, as the operator does.
void SelectRow(wxListView* list, long row) {
  for (int presses = 0; presses < 64 && list->GetFirstSelected() != row; ++presses)
    PressKey(list->GetFirstSelected() < row ? WXK_DOWN : WXK_UP);
  ASSERT_EQ(row, list->GetFirstSelected());
}

// F11, then the menu item with that label (Escape for an empty label); the menu's title and
// labels.
struct MenuSeen {
  std::string title;
  std::vector<std::string> labels;
};
MenuSeen UseOptions(const std::string& choose, std::function<void()> whileOpen = nullptr) {
  MenuSeen seen;
  AnswerModal([&](wxDialog& menu) {
    seen.title = Text(menu.GetTitle());
    SettingsBase* chosen = nullptr;
    for (SettingsBase* item : RowsOf(&menu)) {
      std::string label = Text(item->GetLabel());
      if (label.size() >= 4) label = label.substr(2, label.size() - 4);  // "< label >"
      seen.labels.push_back(label);
      if (label == choose) chosen = item;
    }
    if (whileOpen) whileOpen();
    if (chosen == nullptr) {
      SendKeyToDialog(menu, WXK_ESCAPE);
    } else {
      SendKeyDown(chosen, WXK_RETURN);
    }
  });
  PressKey(WXK_F11);
  PumpEvents(50);
  return seen;
}

const std::vector<std::string> kGeneralItems = {"Exclude all bad", "Enable all", "Clear"};
std::vector<std::string> With(std::vector<std::string> first) {
  first.insert(first.end(), kGeneralItems.begin(), kGeneralItems.end());
  return first;
}

// A mark in a cell that only a refill removes.
constexpr long kMarkRow = 20;
void Mark(wxListView* list) { list->SetItem(kMarkRow, 1, "mark"); }
bool Marked(wxListView* list) { return Text(list->GetItemText(kMarkRow, 1)) == "mark"; }

class ElectrodeTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteCableSpread(root_.File("cable32_spread.xml"));
    program_.emplace(root_);
    program_->OpenProject();
    program_->CreateTask("Cable", "cable32_spread.xml", "short_wenner.xml");
    program_->ShowPage(kElectrodeTablePageId);
    page_ = program_->PageById<ElectrodeTablePage>(kElectrodeTablePageId);
    ASSERT_NE(nullptr, page_);
    list_ = page_->GetList();
  }

  InstrumentRoot root_;
  std::optional<SimProgram> program_;
  ElectrodeTablePage* page_ = nullptr;
  ElectrodeList* list_ = nullptr;
};

// Rows, the selection over refills and the single-item options.
TEST_F(ElectrodeTableTest, RowsAndSingleItems) {
  EventCounter events;
  {
    SCOPED_TRACE("34 rows in list order");
    ASSERT_EQ(34, list_->GetItemCount());
    const std::vector<std::string> headings = {"S", "Takeout", "Pos", "Ohm", "Status"};
    for (int c = 0; c < 5; ++c) {
      wxListItem column;
      column.SetMask(wxLIST_MASK_TEXT);
      list_->GetColumn(c, column);
      EXPECT_EQ(headings[size_t(c)], Text(column.GetText()));
    }
    // The spread's row first: the spread takes no name from its file.
    EXPECT_EQ("", Text(list_->GetItemText(0, 1)));
    for (int c : {0, 2, 3, 4}) EXPECT_EQ("", Text(list_->GetItemText(1, c))) << c;
    EXPECT_EQ("Cable1", Text(list_->GetItemText(1, 1)));
    for (int k = 1; k <= 32; ++k)
      EXPECT_EQ("E" + std::to_string(k), Text(list_->GetItemText(RowOf(k), 1)));
    EXPECT_EQ(0, list_->GetFirstSelected());
    SaveTestScreenshot(program_->Frame(), "_rows");
  }
  {
    SCOPED_TRACE("a single Exclude and Use: at once, no refill, no message");
    SelectRow(list_, RowOf(5));
    Mark(list_);
    MenuSeen seen = UseOptions("Exclude");
    EXPECT_EQ("Electrode options", seen.title);
    EXPECT_EQ(With({"Exclude"}), seen.labels);
    EXPECT_EQ("X", Text(list_->GetItemText(RowOf(5), 0)));
    EXPECT_TRUE(Marked(list_));
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      EXPECT_EQ(USER_EXCLUDE, ElectrodeK(5)->GetUserSetting());
    }
    seen = UseOptions("Use");
    EXPECT_EQ(With({"Use"}), seen.labels);
    EXPECT_EQ("", Text(list_->GetItemText(RowOf(5), 0)));
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      EXPECT_EQ(USER_USE, ElectrodeK(5)->GetUserSetting());
    }
    PumpEvents(100);
    EXPECT_TRUE(Marked(list_));
    EXPECT_EQ(0, events.electrodes + events.datapoints);
  }
  {
    SCOPED_TRACE("Escape on the menu changes nothing");
    EXPECT_EQ(With({"Exclude"}), UseOptions("").labels);
    PumpEvents(100);
    EXPECT_TRUE(Marked(list_));
    EXPECT_EQ(0, events.electrodes + events.datapoints);
    InstrumentLocker lock(__FILE__, __LINE__);
    EXPECT_EQ(USER_USE, ElectrodeK(5)->GetUserSetting());
  }
  {
    SCOPED_TRACE("the cable's options set its electrodes and refill the list");
    SelectRow(list_, 1);
    const MenuSeen seen = UseOptions("Exclude cable");
    EXPECT_EQ("Cable options", seen.title);
    EXPECT_EQ(With({"Use cable", "Exclude cable"}), seen.labels);
    ASSERT_TRUE(PumpUntil([&] { return !Marked(list_); }));
    EXPECT_EQ(1, events.electrodes);
    for (int k = 1; k <= 32; ++k) EXPECT_EQ("X", Text(list_->GetItemText(RowOf(k), 0))) << k;
    EXPECT_EQ(1, list_->GetFirstSelected());
    UseOptions("Use cable");
    ASSERT_TRUE(PumpUntil([&] { return events.electrodes == 2; }));
    PumpEvents(50);
    for (int k = 1; k <= 32; ++k) EXPECT_EQ("", Text(list_->GetItemText(RowOf(k), 0))) << k;
  }
  {
    SCOPED_TRACE("the last row stays selected over a refill");
    PressKey(WXK_END);
    ASSERT_EQ(33, list_->GetFirstSelected());
    page_->Refresh(0);
    EXPECT_EQ(34, list_->GetItemCount());
    EXPECT_EQ(33, list_->GetFirstSelected());
  }
}

// The spread replaced while the menu is open, the new spread's first object of E32's size
// built where the chosen E32 was (as the heap may do at any time): the choice changes nothing,
// and the refill that follows selects row 0. Only where the test program can hand the storage
// on (not on the sanitizers' heap, which keeps freed storage back).
TEST_F(ElectrodeTableTest, TheSpreadReplacedWhereTheChosenItemWasWhileTheMenuIsOpen) {
  if (!StorageReuse::Available()) GTEST_SKIP() << "no storage reuse on the sanitizers' heap";
  SelectRow(list_, RowOf(32));
  {
    SCOPED_TRACE("the spread replaced while the menu is open: the choice changes nothing");
    // The new spread is built once the old one has gone, and its first object of E32's size
    // where the chosen E32 was, as the heap may do at any time. E32's address is kept as a
    // number too: it goes with its spread.
    const Electrode* e32 = nullptr;
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      e32 = ElectrodeK(32);
    }
    const std::uintptr_t chosen = reinterpret_cast<std::uintptr_t>(e32);
    // (Loading the task announces its own changes: the events are not counted here.)
    UseOptions("Exclude", [&] {
      StorageReuse reuse(e32);
      program_->CreateTask("Short", "short_spread.xml", "short_wenner.xml");
    });
    InstrumentLocker lock(__FILE__, __LINE__);
    Spread* spread = GetInstrument()->GetSpread();
    ASSERT_NE(nullptr, spread);
    bool reused = false;
    for (size_t i = 0; i < spread->GetElectrodeTableSize(); ++i)
      reused = reused || reinterpret_cast<std::uintptr_t>(spread->GetElectrode(i)) == chosen;
    EXPECT_TRUE(reused) << "no electrode of the new spread took E32's storage";
    for (size_t i = 0; i < spread->GetElectrodeTableSize(); ++i) {
      if (const Electrode* e = spread->GetElectrode(i)) EXPECT_EQ(USER_NONE, e->GetUserSetting());
    }
  }
  {
    SCOPED_TRACE("a refill to 10 rows selects row 0");
    page_->Refresh(0);
    EXPECT_EQ(10, list_->GetItemCount());
    EXPECT_EQ(0, list_->GetFirstSelected());
  }
}

// The bulk options over electrodes of every test status, and the rows that the electrode
// test's message and a stored result update.
TEST_F(ElectrodeTableTest, BulkOptionsAndEvents) {
  EventCounter events;
  // Electrode k: test status, user setting; the rest stay untested and unset.
  struct State {
    int k, status, setting;
  };
  const std::vector<State> states = {
      {1, TEST_NOT_TESTED, USER_NONE}, {2, TEST_FATAL, USER_NONE},
      {3, TEST_FAIL, USER_USE},        {4, TEST_BAD, USER_EXCLUDE},
      {5, TEST_OK, USER_NONE},         {6, TEST_NOT_TESTED, USER_EXCLUDE},
      {7, TEST_OK, USER_EXCLUDE_BAD},  {8, TEST_OK, USER_USE},
  };
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    for (const State& s : states) {
      ElectrodeK(s.k)->SetTestStatus(s.status);
      ElectrodeK(s.k)->SetUserSetting(s.setting);
      ElectrodeK(s.k)->SetResistance(1000.0 * s.k);
    }
  }
  page_->Refresh(0);
  SaveTestScreenshot(program_->Frame(), "_tested");
  auto settings = [] {
    InstrumentLocker lock(__FILE__, __LINE__);
    std::vector<int> out;
    for (int k = 1; k <= 8; ++k) out.push_back(ElectrodeK(k)->GetUserSetting());
    return out;
  };
  auto column = [&](int c) {
    std::vector<std::string> out;
    for (int k = 1; k <= 8; ++k) out.push_back(Text(list_->GetItemText(RowOf(k), c)));
    return out;
  };
  {
    SCOPED_TRACE("Exclude all bad: statuses 1-3 get 3, also the one set to Use");
    Mark(list_);
    UseOptions("Exclude all bad");
    ASSERT_TRUE(PumpUntil([&] { return !Marked(list_); }));
    EXPECT_EQ(1, events.electrodes);
    EXPECT_EQ((std::vector<int>{0, 3, 3, 3, 0, 2, 3, 1}), settings());
    EXPECT_EQ((std::vector<std::string>{"", "x", "x", "x", "", "X", "x", ""}), column(0));
  }
  {
    SCOPED_TRACE("Enable all: 2 and 3 become 0, 1 stays");
    Mark(list_);
    UseOptions("Enable all");
    ASSERT_TRUE(PumpUntil([&] { return !Marked(list_); }));
    EXPECT_EQ(1, events.datapoints);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1}), settings());
    EXPECT_EQ(std::vector<std::string>(8, ""), column(0));
    EXPECT_NE(std::string::npos, column(3)[2].find("*No contact*"));
  }
  {
    SCOPED_TRACE("message 24 for one electrode changes only its row");
    {
      InstrumentLocker lock(__FILE__, __LINE__);
      ElectrodeK(12)->SetTestStatus(TEST_FAIL);
    }
    Mark(list_);
    PostToUI(new Message(MSG_ELECTRODES_CHANGED, 12 + 1));
    ASSERT_TRUE(PumpUntil([&] {
      return Text(list_->GetItemText(RowOf(12), 3)).find("*No contact*") != std::string::npos;
    }));
    PumpEvents(50);
    EXPECT_TRUE(Marked(list_));
    SCOPED_TRACE("a number beyond the electrode list refills");
    PostToUI(new Message(MSG_ELECTRODES_CHANGED, 1000));
    EXPECT_TRUE(PumpUntil([&] { return !Marked(list_); }));
    SCOPED_TRACE("a stored result refills, whatever its measure id");
    Mark(list_);
    PostToUI(new Message(MSG_RESULT_STORED, 12 + 1));
    EXPECT_TRUE(PumpUntil([&] { return !Marked(list_); }));
  }
  {
    SCOPED_TRACE("Clear: no exclusion mark, no status word");
    const int electrodeEvents = events.electrodes;
    UseOptions("Exclude all bad");
    ASSERT_TRUE(PumpUntil([&] { return events.electrodes == electrodeEvents + 1; }));
    Mark(list_);
    UseOptions("Clear");
    ASSERT_TRUE(PumpUntil([&] { return !Marked(list_); }));
    EXPECT_EQ(2, events.datapoints);
    EXPECT_EQ(std::vector<int>(8, 0), settings());
    for (int k = 1; k <= 32; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ("", Text(list_->GetItemText(RowOf(k), 0)));
      const std::string ohm = Text(list_->GetItemText(RowOf(k), 3));
      for (const char* word : {"Error", "No contact", "Bad", "Ok"})
        EXPECT_EQ(std::string::npos, ohm.find(word)) << ohm;
    }
  }
}

// Adds a line to the configuration's simulator section (a second section of the same name
// is not allowed).
void AddSimulatorLine(const InstrumentRoot& root, const std::string& line) {
  std::ifstream in(root.ConfigFile());
  std::stringstream text;
  text << in.rdbuf();
  std::string config = text.str();
  const std::string section = "[Simulator]\n";
  const size_t at = config.find(section);
  ASSERT_NE(std::string::npos, at);
  config.insert(at + section.size(), line + "\n");
  std::ofstream(root.ConfigFile()) << config;
}

// A run with the contact test on the short spread, take-out 1 (E1) without contact: the
// table shows each electrode's result as the test reaches it, and the failed test ends the
// run before any measure.
TEST(ElectrodeTableContactTest, NoContactShownWhileTheTestRuns) {
  // Every electrode's test waits for the controller's set-up: with this one the test of the
  // seven electrodes after E1 lasts far longer than the GUI takes to show E1's row.
  constexpr std::chrono::milliseconds kSetupTime{1000};
  InstrumentRoot root;
  AddSimulatorLine(root, "NoContact=1");
  SimProgram program(root);
  program.OpenProject();
  program.CreateTask("Line", "short_spread.xml", "short_wenner.xml");
  {
    InstrumentLocker lock(__FILE__, __LINE__);
    GetInstrument()->GetAcqSettings()->ElectrodeTest = 1;
    GetInstrument()->SaveAcqSettings(-1);
  }
  program.Sim().TxController().SetSetupTime(kSetupTime);
  program.ShowPage(kElectrodeTablePageId);
  auto* page = program.PageById<ElectrodeTablePage>(kElectrodeTablePageId);
  ASSERT_NE(nullptr, page);
  ElectrodeList* list = page->GetList();
  ASSERT_EQ(10, list->GetItemCount());
  const auto ohm = [&](int k) { return Text(list->GetItemText(RowOf(k), 3)); };
  const auto endsWith = [](const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
  };

  AnswerModal([](wxDialog& warning) { SendKeyToDialog(warning, WXK_F10); });
  program.Frame()->CallAfter([&program] { program.Frame()->StartMeasuring(); });
  const auto noContact = [&] { return ohm(1).rfind(" *No contact*", 0) == 0; };
  ASSERT_TRUE(PumpUntil(noContact, 60000)) << ohm(1);
  {
    SCOPED_TRACE("during the test");
    EXPECT_TRUE(program.Control().IsMeasuring());
    EXPECT_FALSE(endsWith(ohm(8), " Ok")) << "E8 is tested last";
    EXPECT_EQ(kElectrodeTablePageId, program.Frame()->GetPageMgr()->GetCurrentPage()->GetId());
    SaveTestScreenshot(program.Frame(), "_contact_test");
  }
  ASSERT_TRUE(program.WaitMeasuringEnded());
  {
    SCOPED_TRACE("after the test");
    ASSERT_TRUE(PumpUntil([&] { return endsWith(ohm(8), " Ok"); }, 20000)) << ohm(8);
    EXPECT_TRUE(noContact()) << ohm(1);
    // The others read the configured contact of 500 ohm plus the ground's share, in kilohms
    // below the limit of a good contact.
    for (int k = 2; k <= 8; ++k) {
      SCOPED_TRACE("E" + std::to_string(k) + ": " + ohm(k));
      EXPECT_TRUE(endsWith(ohm(k), "kΩ Ok"));
      const double kiloOhm = std::strtod(ohm(k).c_str(), nullptr);
      EXPECT_GT(kiloOhm, 0.5);
      EXPECT_LT(kiloOhm, 20);
    }
    StoreRows rows(program);
    EXPECT_EQ(1, rows.Count("SELECT COUNT(*) FROM Log WHERE What='Electrode test FAIL "
                            "(OK:7 Bad:0 Fail:1)'"));
    EXPECT_EQ(0, rows.Count("SELECT COUNT(*) FROM Measures"));
    SaveTestScreenshot(program.Frame(), "_contact_tested");
  }
}

}  // namespace
