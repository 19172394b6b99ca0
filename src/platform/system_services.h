// Host-wide actions of the instrument: setting the system clock, powering off, and the list
// of network interfaces with their addresses.
#pragma once

#include <array>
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

// One interface as the system lists it, with what could be read of it.
struct NetworkInterface {
  std::string name;
  bool hasHardwareAddress = false;  // the hardware address could be read
  std::array<unsigned char, 6> hardwareAddress{};
  bool hasFlags = false;  // the flags could be read; without them nothing below was asked
  bool up = false;
  bool loopback = false;
  bool broadcast = false;
  bool pointToPoint = false;
  std::string ipv4Address;  // dotted quad, empty when it has none
};

enum class NetworkListStatus {
  kListed,
  kNoSocket,         // no socket to ask with: no interface was examined
  kNoInterfaceList,  // the system did not hand out its interface list
};

struct NetworkInterfaceList {
  NetworkListStatus status = NetworkListStatus::kListed;
  std::vector<NetworkInterface> interfaces;  // in the system's order, up or not
};

class NetworkInterfaces {
 public:
  virtual ~NetworkInterfaces() = default;
  virtual NetworkInterfaceList List() = 0;
};
