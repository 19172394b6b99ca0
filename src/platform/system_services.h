// Host-wide actions of the instrument: setting the system clock, powering off, and the list
// of network interfaces with their addresses.
#pragma once

#include <ctime>
#include <string>
#include <vector>

class SystemClock {
 public:
  virtual ~SystemClock() = default;
  // Sets the wall clock; answers 0 or a negative errno (-EPERM without the right to).
  virtual int SetTime(const timespec& utc) = 0;
};

class PowerControl {
 public:
  virtual ~PowerControl() = default;
  // Asks the system to power off; answers true when the request was accepted.
  virtual bool PowerOff() = 0;
};

struct NetworkInterface {
  std::string name;
  std::string ipv4Address;  // dotted quad, empty when it has none
  std::string macAddress;   // "aa:bb:cc:dd:ee:ff", empty when it has none
};

class NetworkInterfaces {
 public:
  virtual ~NetworkInterfaces() = default;
  // The interfaces that are up; empty when the list cannot be read.
  virtual std::vector<NetworkInterface> List() = 0;
};
