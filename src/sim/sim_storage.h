// The simulated instrument's storage: the data storage is a directory of the configuration's
// choosing that the mount table reports as mounted at the board's data-storage path, with the
// real free space of that directory; USB media appear in the table as configured. A free-space
// cap stands in for a nearly full card.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/mount_table.h"

class SimStorage : public MountTable {
 public:
  explicit SimStorage(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& Root() const { return root_; }

  // Mount points such as "/media/sda1" that the table lists as USB media.
  void SetUsbMounts(std::vector<std::string> mountPoints);
  // Free space reported at most this many bytes; nothing lifts the cap.
  void SetFreeSpaceCap(std::optional<uint64_t> capBytes);

  std::string ReadMountTable() override;
  // The data-storage path (and anything below it) and the root directory itself answer the
  // root's free space; other paths are not simulated and answer nothing.
  std::optional<uint64_t> FreeBytes(const std::string& path) override;
  // The size of the root directory's file system, for the same paths as FreeBytes; the
  // free-space cap does not shrink it.
  std::optional<uint64_t> TotalBytes(const std::string& path) override;

 private:
  // The space of the root's file system for the simulated paths; nothing for other paths.
  std::optional<std::filesystem::space_info> RootSpace(const std::string& path) const;

  std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::vector<std::string> usbMounts_;
  std::optional<uint64_t> freeSpaceCap_;
};
