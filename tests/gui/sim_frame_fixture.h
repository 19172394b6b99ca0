// A main-frame test on the simulated instrument: the simulator's devices (its data storage in
// a temporary folder) and the art provider. The frame a test puts in frame_ is destroyed when
// the test ends, and what it registered is undone.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/ui_message_server.h"
#include "engine/measure_mgr.h"
#include "gui/framework/main_frame.h"
#include "gui/gui_test_support.h"
#include "platform/linux/linux_device_provider.h"
#include "sim/sim_device_provider.h"
#include "support/temp_dir.h"

class SimFrameTest : public ::testing::Test {
 protected:
  SimFrameTest() {
    RegisterZulEventTypes();
    SimOptions options;
    options.storageRoot = dir_.path() / "hda1";
    auto sim = std::make_unique<SimDeviceProvider>(options);
    sim_ = sim.get();
    InstallDeviceProvider(std::move(sim));
  }
  ~SimFrameTest() override {
    if (frame_ != nullptr) frame_->Destroy();
    PumpEvents(10);
    SetApp(nullptr);
    SetMeasureErrorAnswerer(false);
    InstallDeviceProvider(MakeLinuxDeviceProvider());
  }

  TempDir dir_;
  ArtScope art_;
  SimDeviceProvider* sim_ = nullptr;
  MainFrame* frame_ = nullptr;
};
