// The network page in the program's main frame on the simulated instrument: the stored
// setting shown on arrival, a changed setting stored, flushed, started or stopped and logged
// only when the page is left, the listing of NetworkInfo in the text box and the external-unit
// bus status right after it, the last one read while the boards are held, and the first one
// as soon as they are free. Screenshots with and without a bus.
#include "gui/settings/network_page.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/stattext.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/locks.h"
#include "core/network_info.h"
#include "engine/phase_objects.h"
#include "gui/framework/choice_setting.h"
#include "gui/framework/main_frame.h"
#include "gui/gui_test_support.h"
#include "gui/page_test_support.h"
#include "gui/settings/gps_page.h"
#include "sim/sim_device_provider.h"
#include "store/network_mode.h"
#include "txswitch/ssp_bus.h"

namespace {

using Argv = std::vector<std::string>;

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The commands as NetworkMode builds them on this machine: the board's control program where
// it exists, else the default command keys.
Argv Command(bool start) {
  if (std::filesystem::exists(kDefaultDhcpControlProgram))
    return {kDefaultDhcpControlProgram, start ? "server" : "client"};
  return {"/etc/init.d/networkmode.sh", start ? "dhcpserver" : "dynamic"};
}

class NetworkPageTest : public ::testing::Test {
 protected:
  NetworkPageTest() {
    SimProgramOptions options;
    options.startManager = false;
    program_ = std::make_unique<SimProgram>(root_, options);
    program_->OpenProject();
  }

  static void StoreDhcp(long value) {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write(kNetworkDhcpKey, value);
  }
  NetworkPage* Page() const { return program_->PageById<NetworkPage>(kNetworkPageId); }
  std::vector<Argv> Starts() const { return program_->Sim().HostRecord().Starts(); }
  int LogRows(const std::string& text) const {
    return StoreRows(*program_).Count("SELECT COUNT(*) FROM Log WHERE SourceTypeID=1 AND What='" +
                                      text + "' AND WhatEnglish='" + text + "'");
  }
  std::string Shown() const { return Page()->GetTextCtrl()->GetValue().utf8_string(); }

  InstrumentRoot root_;
  std::unique_ptr<SimProgram> program_;
};

TEST_F(NetworkPageTest, SettingIsAppliedWhenThePageIsLeft) {
  StoreDhcp(1);
  program_->ShowPage(kNetworkPageId);
  NetworkPage* page = Page();
  ASSERT_NE(nullptr, page);
  OnOffChoice* row = page->GetDhcpRow();
  EXPECT_EQ(kNetworkDhcpRowId, row->GetId());
  bool labelShown = false;
  for (wxWindow* child : row->GetChildren()) {
    auto* text = dynamic_cast<wxStaticText*>(child);
    labelShown =
        labelShown || (text != nullptr && text->GetLabel() == "DHCP server for standalone network");
  }
  EXPECT_TRUE(labelShown);
  EXPECT_EQ(1, row->GetValue());
  // No bus in this program: the listing alone.
  const std::string listing = NetworkInfo(false).GetText();
  EXPECT_EQ(listing, Shown());
  EXPECT_TRUE(row->IsHighlighted());
  SaveTestScreenshot(program_->Frame(), "_on");

  // Unchanged: nothing is run or logged.
  program_->ShowPage(kGpsPageId);
  EXPECT_TRUE(Starts().empty());

  // On to Off with the keypad: stored and flushed, stopped and logged.
  program_->ShowPage(kNetworkPageId);
  PressKey(WXK_RIGHT);
  EXPECT_EQ(0, row->GetValue());
  EXPECT_TRUE(Starts().empty()) << "the change alone runs nothing";
  program_->ShowPage(kGpsPageId);
  EXPECT_EQ((std::vector<Argv>{Command(false)}), Starts());
  EXPECT_EQ(1, LogRows("Stop dhcp service"));
  EXPECT_NE(std::string::npos, ReadText(root_.ConfigFile()).find("DHCP=0"))
      << ReadText(root_.ConfigFile());

  // Off to On, and a change taken back before leaving.
  program_->ShowPage(kNetworkPageId);
  EXPECT_EQ(0, row->GetValue());
  PressKey(WXK_RIGHT);
  PressKey(WXK_RIGHT);
  program_->ShowPage(kGpsPageId);
  EXPECT_EQ(1u, Starts().size());
  program_->ShowPage(kNetworkPageId);
  PressKey(WXK_LEFT);
  EXPECT_EQ(1, row->GetValue());
  program_->ShowPage(kGpsPageId);
  EXPECT_EQ((std::vector<Argv>{Command(false), Command(true)}), Starts());
  EXPECT_EQ(1, LogRows("Start dhcp service"));
  EXPECT_TRUE(NetworkMode().GetDhcpServer());
}

TEST_F(NetworkPageTest, BusStatusFollowsTheListing) {
  std::shared_ptr<SspBus> bus;
  {
    POLocker lock(__FILE__, __LINE__);
    // The simulator's external units sit on the default bus device.
    bus = std::make_shared<SspBus>("/dev/ttyS2");
    GetPhaseObjects()->SetSspBus(bus);
  }
  program_->ShowPage(kNetworkPageId);
  const std::string status = bus->StatusText().utf8_string();
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(NetworkInfo(false).GetText() + status, Shown());
  const NetworkInfo counted = [] {
    NetworkInfo info(false);
    info.List();
    return info;
  }();
  EXPECT_EQ(counted.LineCount(), Page()->GetLineCount());
  SaveTestScreenshot(program_->Frame(), "_bus");
  {
    POLocker lock(__FILE__, __LINE__);
    GetPhaseObjects()->SetSspBus(nullptr);
  }
  bus.reset();
  // The listing is taken again on every arrival.
  program_->ShowPage(kGpsPageId);
  program_->ShowPage(kNetworkPageId);
  EXPECT_EQ(NetworkInfo(false).GetText(), Shown());
}

// While the measuring thread holds the boards (a phase, the transmitter link's reset pause)
// the page shows the bus status it read last, at once, rather than hold the keys until the
// boards are free.
TEST_F(NetworkPageTest, WhileTheBoardsAreHeldThePageShowsTheLastBusStatusAtOnce) {
  // Far longer than any wait a page may make; the holder lets go then, so that a page that
  // waits fails rather than hangs.
  constexpr auto kHoldLimit = std::chrono::seconds(30);
  std::shared_ptr<SspBus> bus;
  {
    POLocker lock(__FILE__, __LINE__);
    bus = std::make_shared<SspBus>("/dev/ttyS2");
    GetPhaseObjects()->SetSspBus(bus);
  }
  program_->ShowPage(kNetworkPageId);
  const std::string shown = Shown();
  ASSERT_NE(std::string::npos, shown.find(bus->StatusText().utf8_string()));
  program_->ShowPage(kGpsPageId);

  {
    BoardsHeldElsewhere held(kHoldLimit);
    program_->ShowPage(kNetworkPageId);
    EXPECT_FALSE(held.Released()) << "the page waited for the boards";
    EXPECT_EQ(shown, Shown());
  }
  {
    POLocker lock(__FILE__, __LINE__);
    GetPhaseObjects()->SetSspBus(nullptr);
  }
}

// While another thread holds the boards (a run being prepared), the session's first reading of
// the bus status does not wait for them: the listing comes without it (as without a bus), and
// the status follows it, once, as soon as the boards are free.
TEST_F(NetworkPageTest, TheFirstReadingOfTheBusStatusFollowsOnceTheBoardsAreFree) {
  std::shared_ptr<SspBus> bus;
  {
    POLocker lock(__FILE__, __LINE__);
    bus = std::make_shared<SspBus>("/dev/ttyS2");
    GetPhaseObjects()->SetSspBus(bus);
  }
  const std::string listing = NetworkInfo(false).GetText();
  const std::string status = bus->StatusText().utf8_string();
  ASSERT_FALSE(status.empty());
  // A session that has not read the bus yet.
  EngineSession fresh;
  InstallInstrumentSession(&fresh);
  {
    // Far longer than any wait a page may make: a page that waits fails rather than hangs.
    BoardsHeldElsewhere held(std::chrono::seconds(30));
    program_->ShowPage(kNetworkPageId);
    EXPECT_FALSE(held.Released()) << "the page waited for the boards";
    EXPECT_EQ(listing, Shown());
    held.Release();
    EXPECT_TRUE(PumpUntil([&] { return Shown() != listing; }));
    EXPECT_EQ(listing + status, Shown());
    // No later ask appends it again.
    PumpEvents(1000);
    EXPECT_EQ(listing + status, Shown());
  }
  InstallInstrumentSession(&program_->Control());
  {
    POLocker lock(__FILE__, __LINE__);
    GetPhaseObjects()->SetSspBus(nullptr);
  }
}

}  // namespace
