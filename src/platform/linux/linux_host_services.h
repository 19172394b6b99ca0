// The host's own services on the board: external programs, mounted media and free space,
// the wall clock, power-off and the network interfaces.
#pragma once

#include <string>

#include "platform/mount_table.h"
#include "platform/process_runner.h"
#include "platform/system_services.h"

class LinuxProcessRunner : public ProcessRunner {
 public:
  ProcessResult Run(const std::vector<std::string>& argv) override;
  // The program runs as a grandchild: the child that starts it ends at once and is reaped
  // here, so the program itself belongs to init, which reaps it when it ends.
  ProcessResult Start(const std::vector<std::string>& argv) override;
};

class LinuxMountTable : public MountTable {
 public:
  // mountTablePath is the kernel's table on the board; tests give a fixture file.
  explicit LinuxMountTable(std::string mountTablePath = "/proc/mounts")
      : mountTablePath_(std::move(mountTablePath)) {}
  std::string ReadMountTable() override;
  std::optional<uint64_t> FreeBytes(const std::string& path) override;
  std::optional<uint64_t> TotalBytes(const std::string& path) override;

 private:
  std::string mountTablePath_;
};

class LinuxSystemClock : public SystemClock {
 public:
  int SetTime(const timespec& utc) override;
};

class LinuxPowerControl : public PowerControl {
 public:
  bool PowerOff() override;
};

class LinuxNetworkInterfaces : public NetworkInterfaces {
 public:
  // Every interface of SIOCGIFCONF, stepping by the size of one request record.
  NetworkInterfaceList List() override;
};
