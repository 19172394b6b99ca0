// Media detection on the simulated instrument's mount table: the data storage and the
// configured USB media are found as on the board.
#include <gtest/gtest.h>

#include "export/media_detection.h"
#include "sim/sim_device_provider.h"
#include "support/temp_dir.h"

namespace {

TEST(SimMedia, DataStorageReportsMountedWithUsbMediaAsConfigured) {
  TempDir dir;
  SimOptions options;
  options.storageRoot = dir.path();
  options.usbMounts = {"/media/sda1"};
  SimDeviceProvider sim(options);
  EXPECT_TRUE(IsDataStorageMounted(sim.Mounts()));
  EXPECT_EQ(1, CountUsbMedia(sim.Mounts()));
  sim.DataStorage().SetUsbMounts({});
  EXPECT_EQ(0, CountUsbMedia(sim.Mounts()));
  // A medium laid out in an instrument root, as scripts/run.sh does.
  sim.DataStorage().SetUsbMounts({(dir.path() / "var" / "media" / "sda1").string()});
  EXPECT_EQ(1, CountUsbMedia(sim.Mounts()));
}

}  // namespace
