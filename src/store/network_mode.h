// Whether the board is the DHCP server of a standalone network: the setting "/Network/DHCP"
// in the configuration file, and the commands that start and stop the DHCP service. The
// commands are only started, never waited for; each one that is run is logged as an event.
#pragma once

#include <string>
#include <vector>

class ProcessRunner;

constexpr const char* kNetworkDhcpKey = "/Network/DHCP";
constexpr const char* kNetworkDhcpStartKey = "/Network/DHCP_Start";
constexpr const char* kNetworkDhcpStopKey = "/Network/DHCP_Stop";
constexpr const char* kDefaultDhcpStartCommand = "/etc/init.d/networkmode.sh dhcpserver";
constexpr const char* kDefaultDhcpStopCommand = "/etc/init.d/networkmode.sh dynamic";
constexpr const char* kDefaultDhcpControlProgram = "/usr/bin/quorvane-dhcp";

struct NetworkModeParams {
  // When this file exists it is run with "server" or "client" and the command keys are not
  // read.
  std::string controlProgramPath = kDefaultDhcpControlProgram;
  // Null: the installed device provider's.
  ProcessRunner* runner = nullptr;
};

// A command line split into words at blanks (spaces and tabs); quotes mean nothing.
std::vector<std::string> SplitCommandAtBlanks(const std::string& command);

class NetworkMode {
 public:
  explicit NetworkMode(NetworkModeParams params = NetworkModeParams());

  // Reads "/Network/DHCP" (default 0): true for any value but 0.
  bool GetDhcpServer();
  // Writes "/Network/DHCP" as 0 or 1 and flushes the configuration file at once.
  void SetDhcpServer(bool on);
  void StartDhcpServer();
  void StopDhcpServer();
  // Brings the service in line with the setting: on starts it, off stops it, except at
  // start-up, when the board already is a DHCP client. Each command run is logged.
  void Apply(bool startup);

 private:
  // The control program with `word`, else the command of the key.
  void RunCommand(const char* word, const char* key, const char* defaultCommand);

  NetworkModeParams params_;
  bool dhcpServer_ = false;
};
