// The simulated instrument as the hardware holder has it for a run: the receiver board loaded
// and the 250 W transmitter's link in the phase objects. A test sets up its ground and its
// controller between LoadBoards() and InstallTransmitter(); the controller's complaints fail it.
// A test file that uses it includes "sim/..." itself: that makes it one of the simulator's tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/phase_objects.h"
#include "engine/transmitter_250w.h"
#include "engine/tx_ready_line.h"
#include "frontend/fpga_reg.h"
#include "frontend/sim_board_fixture.h"
#include "sim/sim_device_provider.h"
#include "txswitch/tx_protocol.h"

class SimTransmitterTest : public SimBoardTest {
 protected:
  void TearDown() override {
    ReleaseBoards();
    SimBoardTest::TearDown();
  }

  // The receiver board's bitstream loaded (its messages kept out of the output), the
  // controller's reset taking 40 ms, the transmitter's ready line on the GPIO.
  void LoadBoards() {
    FPGARegTiming fpgaTiming;
    fpgaTiming.afterLoad = std::chrono::milliseconds(0);
    testing::internal::CaptureStderr();
    fpga_ = std::make_unique<FPGAReg>(kFpgaRegisterDevicePath, fpgaTiming);
    fpga_->Init(true);
    testing::internal::GetCapturedStderr();
    sim().TxController().SetResetTime(std::chrono::milliseconds(40));
    SetTxReadyLineFactory(&MakeGpioTxReadyLine);
  }

  // The phase objects with the transmitter on them; `resetPause` is the link's pause after a
  // reset, with which the transmitter's construction ends.
  void InstallTransmitter(std::chrono::microseconds resetPause) {
    CreatePhaseObjects();
    TxLinkTiming timing;
    timing.resetPause = resetPause;
    timing.readyTimeout = std::chrono::milliseconds(1000);
    timing.restartPause = std::chrono::milliseconds(5);
    auto transmitter =
        std::make_shared<S2Transmitter>(kTransmitterDevicePath, GetPhaseObjects(), timing);
    tx_ = transmitter.get();
    GetPhaseObjects()->SetTransmitter(std::move(transmitter),
                                      [this] { return tx_->EmergencyStopReleased(); });
  }

  // All that LoadBoards() and InstallTransmitter() set up, gone; the simulated instrument stays.
  void ReleaseBoards() {
    DestroyPhaseObjects();
    SetTxReadyLineFactory(nullptr);
    TxClearProtocol();
    fpga_.reset();
    for (const std::string& v : sim().TxController().Violations())
      ADD_FAILURE() << "controller: " << v;
  }

  std::unique_ptr<FPGAReg> fpga_;
  S2Transmitter* tx_ = nullptr;
};
