// A fresh simulated instrument installed as the device provider, with a configuration file of
// its own whose "/FPGA/rbfFilePath" names a small bitstream, for the drivers of the receiver
// board. Tests reach the simulated boards through sim().
#pragma once

#include <gtest/gtest.h>
#include <wx/config.h>

#include <string>

#include "core/config.h"
#include "platform/device_provider.h"
#include "sim/sim_device_provider.h"
#include "support/temp_dir.h"

class SimBoardTest : public testing::Test {
 protected:
  void SetUp() override {
    OpenConfig(wxString((dir_ / "quorvane.conf").string()),
               wxString((dir_ / "no_global.conf").string()));
    rbf_ = dir_.WriteFile("fpga.rbf", std::string(3000, '\x5a'));
    SetConfig("/FPGA/rbfFilePath", rbf_.string());
    SimOptions options;
    options.storageRoot = dir_ / "hda1";
    testing::internal::CaptureStdout();  // the one-time simulator announcement
    InstallDeviceProvider(MakeSimDeviceProvider(options));
    testing::internal::GetCapturedStdout();
    sim_ = &static_cast<SimDeviceProvider&>(GetDeviceProvider());
  }

  void TearDown() override {
    InstallDeviceProvider(nullptr);
    CloseConfig();
  }

  static void SetConfig(const char* key, const std::string& value) {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Write(key, wxString::FromUTF8(value));
  }

  SimDeviceProvider& sim() { return *sim_; }
  SimFpgaBoard& board() { return sim_->FpgaBoard(); }

  TempDir dir_;
  std::filesystem::path rbf_;
  SimDeviceProvider* sim_ = nullptr;
};
