// The transmitter link's ready line through the GPIO driver on the simulated board: it follows
// the controller's busy time after a request and the installed factory reaches new links.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/tx_ready_line.h"
#include "frontend/sim_board_fixture.h"
#include "sim/sim_device_provider.h"
#include "txswitch/tx_protocol.h"

namespace {

class TxReadyLineTest : public SimBoardTest {
 protected:
  void TearDown() override {
    SetTxReadyLineFactory(nullptr);
    TxClearProtocol();
    SimBoardTest::TearDown();
  }
};

TEST_F(TxReadyLineTest, FollowsTheControllersBusyTime) {
  std::unique_ptr<TxReadyLine> line = MakeGpioTxReadyLine();
  EXPECT_TRUE(line->IsReady());
  sim().TxController().NeverReady();
  EXPECT_FALSE(line->IsReady());
  sim().TxController().NeverReady(false);

  // A link made after the installation reads the same pin: the set-up keeps it busy.
  SetTxReadyLineFactory(&MakeGpioTxReadyLine);
  testing::internal::CaptureStderr();
  {
    TxSpi link(kSimTxDevicePath);
    sim().TxController().SetSetupTime(std::chrono::milliseconds(300));
    link.SendNull();
    link.AutoSetup(0.0f);
    EXPECT_FALSE(line->IsReady());
    link.SetFastMode(true);
    EXPECT_TRUE(link.WaitForAutoSetup());
    // The last status request keeps the controller busy for a moment of its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!line->IsReady() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_TRUE(line->IsReady());
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string::npos, err.find("Timeout"));
  EXPECT_TRUE(sim().TxController().Violations().empty());
}

}  // namespace
