// What one test reads once and keeps for the whole process (the serial number, the protocol
// directory's index, the configuration's hardware keys) the next test in the same process
// reads afresh from its own configuration and files, as a fresh program would; and what the X
// server keeps of one test (the pointer's place, a later focus change by another program)
// does not keep the next test's window from the keyboard. The test program starts each test
// afresh.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/instrument_identity.h"
#include "frontend/adc1256.h"
#include "gui/gui_test_support.h"
#include "layout/protocol_index.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A configuration that names its own serial-number file and protocol directory, with the
// given further lines.
class ProcessStateTest : public ::testing::Test {
 protected:
  void Open(const std::string& serialNumber, const std::string& extraLines) {
    dir_.WriteFile("serial.txt", serialNumber + "\n");
    fs::create_directories(dir_ / "protocols");
    const fs::path config =
        dir_.WriteFile("quorvane.conf",
                       "[Instrument]\nSerialNumberFileName=" + (dir_ / "serial.txt").string() +
                           "\nxml_directory=" + (dir_ / "protocols").string() + "\n" + extraLines);
    OpenConfig(config.string(), (dir_ / "global.conf").string());
  }
  void TearDown() override { CloseConfig(); }

  // The spreads the create-task dialog offers, read as it reads them.
  static size_t OfferedSpreads() {
    if (spdb_is_outdated()) spdb_reload();
    std::vector<SpdbPick> spreads;
    spdb_list_spreads(spreads);
    return spreads.size();
  }

  TempDir dir_;
};

// In this order: the first leaves what the second must not find.
TEST_F(ProcessStateTest, AFirstTestReadsTheSerialNumberTheProtocolsAndTheHardwareKeys) {
  Open("QV-FIRST", "[HW]\nConnectionBoardVersion=3\n");
  fs::copy_file(fs::path(QV_TEST_DATA_DIR) / "e2e" / "short_spread.xml",
                dir_ / "protocols" / "short_spread.xml");
  EXPECT_EQ("QV-FIRST", GetSerialNumber().ToStdString());
  EXPECT_EQ(1u, OfferedSpreads());
  EXPECT_EQ(3, Adc1256::ConnectionBoardVersion());
}

// Its protocol directory is empty and its configuration has no hardware keys.
TEST_F(ProcessStateTest, TheNextTestReadsThemAfresh) {
  Open("QV-SECOND", "");
  EXPECT_EQ("QV-SECOND", GetSerialNumber().ToStdString());
  EXPECT_EQ(0u, OfferedSpreads());
  EXPECT_EQ(2, Adc1256::ConnectionBoardVersion()) << "the default";
}

// In this order as well. This process has had a key; then another program (one a test ran)
// takes the keyboard focus, and the pointer is left in a corner.
TEST(DisplayStateTest, AFirstTestHasAKeyThenAnotherProgramTakesTheFocus) {
  TestFrame frame;
  frame.ShowAndSettle();
  int keys = 0;
  frame.panel()->Bind(wxEVT_KEY_DOWN, [&keys](wxKeyEvent&) { ++keys; });
  ASSERT_TRUE(FocusAndWait(frame.panel()));
  ASSERT_TRUE(PressXKey("Down"));
  ASSERT_TRUE(PumpUntil([&keys] { return keys > 0; }));
  const wxSize screen = wxGetDisplaySize();
  ASSERT_TRUE(MovePointerTo(screen.GetWidth() - 1, screen.GetHeight() - 1));
  ASSERT_TRUE(LetTheKeyboardFollowThePointer());
}

// A window away from the pointer, which only its own request for the keyboard can make active.
TEST(DisplayStateTest, TheNextTestsWindowTakesTheKeyboard) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "small", wxPoint(0, 0), wxSize(200, 150));
  frame->Show();
  frame->Raise();
  EXPECT_TRUE(PumpUntil([frame] { return IsActiveWindow(frame); }));
  frame->Destroy();
  PumpEvents(5);
}

}  // namespace
