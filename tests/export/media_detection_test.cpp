// Media detection on real mount-table files.
#include "export/media_detection.h"

#include <gtest/gtest.h>

#include "platform/linux/linux_host_services.h"

namespace {

std::string Fixture(const char* name) { return std::string(QV_TEST_DATA_DIR) + "/export/" + name; }

TEST(MediaDetection, CountsUsbMediaAndFindsTheDataStorage) {
  struct Case {
    const char* table;
    int usbMedia;
    bool dataStorageMounted;
  };
  const Case cases[] = {
      {"mounts_two_usb.txt", 2, true},  // sda1 and sdb1; device names do not count
      {"mounts_none.txt", 0, true},     // internal storage only
      {"mounts_sdcard.txt", 1, false},  // /media/sdcard is USB memory; hda2 is not the storage
      {"mounts_hda10.txt", 0, false},   // only /media/hda10, which is not /media/hda1
      {"mounts_hda10_then_hda1.txt", 0, true},
      {"missing_mounts.txt", 0, false},  // no table at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    LinuxMountTable storage(Fixture(c.table));
    EXPECT_EQ(c.usbMedia, CountUsbMedia(storage));
    EXPECT_EQ(c.dataStorageMounted, IsDataStorageMounted(storage));
  }
}

TEST(MediaDetection, FindUsbMountsAppendsInTableOrderAndCountsTheWholeList) {
  LinuxMountTable storage(Fixture("mounts_two_usb.txt"));
  std::vector<std::string> mountPoints = {"earlier"};
  EXPECT_EQ(3, FindUsbMounts(mountPoints, storage));
  EXPECT_EQ((std::vector<std::string>{"earlier", "/media/sda1", "/media/sdb1"}), mountPoints);
}

}  // namespace
