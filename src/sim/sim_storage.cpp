// Simulated storage. The mount table is written in the kernel's format, one line per file
// system, so the media detection reads it exactly as on the board.
#include "sim/sim_storage.h"

#include <algorithm>

namespace {

// True when path is base itself or lies below it: with base "/data", "/data" and "/data/x" match
// but "/datafoo" does not, because the character after the prefix must be '/'.
bool IsAtOrBelow(const std::string& path, const std::string& base) {
  return path == base || (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
                          path[base.size()] == '/');
}

}  // namespace

void SimStorage::SetUsbMounts(std::vector<std::string> mountPoints) {
  std::lock_guard<std::mutex> lock(mutex_);
  usbMounts_ = std::move(mountPoints);
}

void SimStorage::SetFreeSpaceCap(std::optional<uint64_t> capBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  freeSpaceCap_ = capBytes;
}

std::string SimStorage::ReadMountTable() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The table always lists the data storage first, then one vfat line per configured USB mount
  // point, in the order they were set.
  std::string table = "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n";
  table += std::string("/dev/simdata ") + kDataStoragePath + " ext4 rw,relatime 0 0\n";
  char device = 'a';
  for (const std::string& mountPoint : usbMounts_) {
    table += std::string("/dev/sd") + device + "1 " + mountPoint + " vfat rw,relatime 0 0\n";
    // Device letters run a to z and then wrap, so a 27th mount point is listed as sda1 again.
    device = device == 'z' ? 'a' : static_cast<char>(device + 1);
  }
  return table;
}

std::optional<std::filesystem::space_info> SimStorage::RootSpace(const std::string& path) const {
  // Only the data-storage path, the root directory and what lies below either are simulated; any
  // other path answers nothing.
  if (!IsAtOrBelow(path, kDataStoragePath) && !IsAtOrBelow(path, root_.string())) {
    return std::nullopt;
  }
  std::error_code ec;
  // The space is always taken from root_, not from the path asked about, so every simulated path
  // reports one file system; a failing query answers nothing.
  const std::filesystem::space_info space = std::filesystem::space(root_, ec);
  if (ec) {
    return std::nullopt;
  }
  return space;
}

std::optional<uint64_t> SimStorage::TotalBytes(const std::string& path) {
  const std::optional<std::filesystem::space_info> space = RootSpace(path);
  if (!space) return std::nullopt;
  return static_cast<uint64_t>(space->capacity);
}

std::optional<uint64_t> SimStorage::FreeBytes(const std::string& path) {
  const std::optional<std::filesystem::space_info> space = RootSpace(path);
  if (!space) return std::nullopt;
  uint64_t freeBytes = static_cast<uint64_t>(space->available);
  // The lock is taken only here because RootSpace reads nothing but root_, which no method changes
  // after construction.
  std::lock_guard<std::mutex> lock(mutex_);
  if (freeSpaceCap_) {
    // The cap can only lower the real figure: with 10 GB available and a 1 MB cap the answer is 1
    // MB, while a 2 GB cap on 1 GB available still answers 1 GB.
    freeBytes = std::min(freeBytes, *freeSpaceCap_);
  }
  return freeBytes;
}
