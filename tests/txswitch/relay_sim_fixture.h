// A simulated instrument installed as the device provider, with the relay boards' pulse and
// release times shortened on both sides: the driver's through its named timing parameters,
// the simulated boards' minimum times in proportion, so a coil test takes well under a second.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"
#include "support/temp_dir.h"
#include "txswitch/relay_board.h"

inline RelayBoardTiming FastRelayTiming() {
  RelayBoardTiming timing;
  timing.pulseUs = 1500;
  timing.driverModeDropUs = 20;
  timing.driverReleaseUs = 200;
  timing.readBackSettleUs = 0;
  return timing;
}

class RelaySimTest : public testing::Test {
 protected:
  void SetUp() override {
    SimOptions options;
    options.storageRoot = dir_ / "hda1";
    options.relays.board.minPulseUs = 1000;
    options.relays.board.minDriverReleaseUs = 150;
    InstallDeviceProvider(MakeSimDeviceProvider(options));
    sim_ = &static_cast<SimDeviceProvider&>(GetDeviceProvider());
  }
  void TearDown() override { InstallDeviceProvider(nullptr); }

 public:
  SimRelayNetwork& network() { return sim_->RelayNetwork(); }
  SimRelayBoard& simBoard(int b) { return network().Board(b); }

 protected:
  TempDir dir_;
  SimDeviceProvider* sim_ = nullptr;
};
