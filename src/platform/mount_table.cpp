// The free-space gate of measuring.
#include "platform/mount_table.h"

bool HasRoomToMeasure(MountTable& storage, const std::string& path) {
  const uint64_t freeBytes = storage.FreeBytes(path).value_or(0);
  return freeBytes >= kMinimumFreeBytesToMeasure;
}
