// The mounted file systems and the free and total space of the data storage. The mount table
// is the kernel's text ("/proc/mounts"); free space counts the bytes an unprivileged writer may
// use, total space the size of the file system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Where the instrument keeps its projects; fixed by the board, not configurable.
constexpr const char* kDataStoragePath = "/media/hda1";

// Measuring needs this much free space on the data storage (200 MiB), room for the raw files
// of a long measurement.
constexpr uint64_t kMinimumFreeBytesToMeasure = 209715200;

class MountTable {
 public:
  virtual ~MountTable() = default;
  // The whole text of the mount table; empty when it cannot be read.
  virtual std::string ReadMountTable() = 0;
  // Free bytes on the file system holding path; nothing when the query fails.
  virtual std::optional<uint64_t> FreeBytes(const std::string& path) = 0;
  // Size in bytes of the file system holding path; nothing when the query fails.
  virtual std::optional<uint64_t> TotalBytes(const std::string& path) = 0;
};

// True when the data storage has room for a measurement; a failed query counts as no space.
bool HasRoomToMeasure(MountTable& storage, const std::string& path = kDataStoragePath);
