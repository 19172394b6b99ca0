// A simulated instrument installed as the device provider and a transmitter link on its
// controller, with the link's long waits shortened through their named parameters and the
// ready line read from the simulated FPGA's pin.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"
#include "sim/sim_tx_controller.h"
#include "support/temp_dir.h"
#include "txswitch/tx_protocol.h"
#include "txswitch/tx_spi.h"

using Ms = std::chrono::milliseconds;

// The ready line read from the simulated FPGA's pin, as the receiver side's driver reads it.
class SimPinReadyLine : public TxReadyLine {
 public:
  explicit SimPinReadyLine(SimFpgaBoard& board) : board_(board) {}
  bool IsReady() override { return board_.GetLine("spi0_int") == 1; }

 private:
  SimFpgaBoard& board_;
};

class TxLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    SimOptions options;
    options.storageRoot = dir_ / "hda1";
    testing::internal::CaptureStdout();
    InstallDeviceProvider(MakeSimDeviceProvider(options));
    testing::internal::GetCapturedStdout();
    sim_ = &static_cast<SimDeviceProvider&>(GetDeviceProvider());
    tx().SetResetTime(Ms(40));
    timing_.resetPause = std::chrono::microseconds(60000);
    timing_.readyTimeout = Ms(400);
    timing_.restartPause = Ms(5);
  }

  void TearDown() override {
    link_.reset();
    InstallDeviceProvider(nullptr);
    TxClearProtocol();
  }

  SimTxController& tx() { return sim_->TxController(); }

  TxSpi& link() {
    if (!link_) {
      link_ = std::make_unique<TxSpi>(
          kSimTxDevicePath, std::make_unique<SimPinReadyLine>(sim_->FpgaBoard()), timing_);
    }
    return *link_;
  }

  void ExpectNoViolations() {
    for (const std::string& v : tx().Violations()) ADD_FAILURE() << "controller: " << v;
  }

  // The requests the controller executed, by type.
  std::vector<int> ExecutedTypes() {
    std::vector<int> types;
    for (const auto& r : tx().Requests()) {
      if (r.executed) types.push_back(r.type);
    }
    return types;
  }

  TempDir dir_;
  SimDeviceProvider* sim_ = nullptr;
  TxLinkTiming timing_;
  std::unique_ptr<TxSpi> link_;
};
