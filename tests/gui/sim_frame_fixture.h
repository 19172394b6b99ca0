// A main-frame test on the simulated instrument (sim_instrument_scope.h, with whatever else of
// it the test's options ask for) and the art provider. The frame a test puts in frame_ is
// destroyed when the test ends, and what it registered is undone.
#pragma once

#include <gtest/gtest.h>

#include "core/ui_message_server.h"
#include "engine/measure_mgr.h"
#include "gui/framework/main_frame.h"
#include "gui/gui_test_support.h"
#include "gui/sim_instrument_scope.h"

class SimFrameTest : public ::testing::Test {
 protected:
  explicit SimFrameTest(const SimInstrumentOptions& options = SimInstrumentOptions())
      : instrument_(options) {
    RegisterZulEventTypes();
  }
  ~SimFrameTest() override {
    if (frame_ != nullptr) frame_->Destroy();
    PumpEvents(10);
    SetApp(nullptr);
    SetMeasureErrorAnswerer(false);
  }

  ArtScope art_;
  SimInstrumentScope instrument_;
  SimDeviceProvider* sim_ = &instrument_.Sim();
  MainFrame* frame_ = nullptr;
};
