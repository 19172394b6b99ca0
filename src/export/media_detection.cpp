// Media detection. The whole table text is searched, not parsed by columns, so a mount point
// counts in whichever column it stands; device names never match as they lack "/media/".
#include "export/media_detection.h"

#include <regex>

#include "platform/device_provider.h"
#include "platform/mount_table.h"

namespace {

// Each runs over every non-overlapping match of pattern in text, in order, until visit
// answers false.
template <typename Visit>
void ForEachMatch(const std::string& text, const std::regex& pattern, Visit visit) {
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    if (!visit(it->str(0))) {
      return;
    }
  }
}

const std::regex& UsbPattern() {
  static const std::regex pattern(R"(/media/sd(\w)+)");
  return pattern;
}

const std::regex& InternalPattern() {
  static const std::regex pattern(R"(/media/hda(\w)+)");
  return pattern;
}

}  // namespace

int FindUsbMounts(std::vector<std::string>& mountPoints, MountTable& storage) {
  ForEachMatch(storage.ReadMountTable(), UsbPattern(), [&](const std::string& match) {
    mountPoints.push_back(match);
    return true;
  });
  return static_cast<int>(mountPoints.size());
}

int FindUsbMounts(std::vector<std::string>& mountPoints) {
  return FindUsbMounts(mountPoints, GetDeviceProvider().Mounts());
}

int CountUsbMedia(MountTable& storage) {
  std::vector<std::string> mountPoints;
  return FindUsbMounts(mountPoints, storage);
}

int CountUsbMedia() { return CountUsbMedia(GetDeviceProvider().Mounts()); }

bool IsDataStorageMounted(MountTable& storage) {
  bool mounted = false;
  ForEachMatch(storage.ReadMountTable(), InternalPattern(), [&](const std::string& match) {
    mounted = match == kDataStoragePath;
    return !mounted;
  });
  return mounted;
}

bool IsDataStorageMounted() { return IsDataStorageMounted(GetDeviceProvider().Mounts()); }
