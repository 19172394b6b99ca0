// Removable media and the internal data storage, read afresh from the mount table on every
// call: USB memory is any "/media/sd..." mount point, the data storage is mounted when
// exactly "/media/hda1" appears. An unreadable table means no media and no data storage.
#pragma once

#include <string>
#include <vector>

class MountTable;

// Appends every USB mount point found, in table order, and answers the list's whole length
// (entries it held before included).
int FindUsbMounts(std::vector<std::string>& mountPoints);
int FindUsbMounts(std::vector<std::string>& mountPoints, MountTable& storage);

// The number of USB mount points (a mount point listed twice counts twice).
int CountUsbMedia();
int CountUsbMedia(MountTable& storage);

bool IsDataStorageMounted();
bool IsDataStorageMounted(MountTable& storage);
