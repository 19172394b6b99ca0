// sysfs GPIO lines: a level is the single character '1' or '0' written to or read from the
// line's value file. Line names are single path components, so no name leaves the root.
#include "platform/linux/linux_gpio_lines.h"

#include <filesystem>
#include <fstream>

namespace {

bool IsLineName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

class LinuxGpioLines : public GpioLines {
 public:
  explicit LinuxGpioLines(std::filesystem::path root) : root_(std::move(root)) {}

  int Set(const std::string& name, bool on) override {
    if (!IsLineName(name)) {
      return -1;
    }
    std::ofstream file(root_ / name / "value", std::ios::binary);
    if (!file) {
      return -1;
    }
    file.put(on ? '1' : '0');
    file.flush();
    return file ? 0 : -1;
  }

  int Get(const std::string& name) override {
    if (!IsLineName(name)) {
      return -1;
    }
    std::ifstream file(root_ / name / "value", std::ios::binary);
    char level = 0;
    if (!file || !file.get(level)) {
      return -1;
    }
    return level == '0' ? 0 : 1;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace

std::unique_ptr<GpioLines> OpenLinuxGpioLines(const std::string& root) {
  return std::make_unique<LinuxGpioLines>(root);
}
