// The network mode (see network_mode.h). Configuration accesses hold ConfigMutex only for
// the access itself; the command starts after the mutex is released.
#include "store/network_mode.h"

#include <wx/config.h>

#include <cstdio>
#include <filesystem>

#include "core/config.h"
#include "platform/device_provider.h"
#include "store/log.h"

namespace {

// The log texts are not translated: the same text goes into both columns.
constexpr const char* kStartLogText = "Start dhcp service";
constexpr const char* kStopLogText = "Stop dhcp service";

}  // namespace

std::vector<std::string> SplitCommandAtBlanks(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  for (char c : command) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

NetworkMode::NetworkMode(NetworkModeParams params) : params_(std::move(params)) {}

// The setting is read under ConfigMutex in its own scope, so the lock is released before the
// result is cached in dhcpServer_; any stored value other than 0 counts as on.
bool NetworkMode::GetDhcpServer() {
  long value = 0;
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Read(kNetworkDhcpKey, &value, 0L);
  }
  dhcpServer_ = value != 0;
  return dhcpServer_;
}

// The cached flag changes before the lock is taken; the write and the flush both happen under
// ConfigMutex, so the file is updated before the mutex is released.
void NetworkMode::SetDhcpServer(bool on) {
  dhcpServer_ = on;
  wxMutexLocker lock(ConfigMutex);
  wxConfigBase* config = wxConfigBase::Get();
  config->Write(kNetworkDhcpKey, on ? 1L : 0L);
  config->Flush();
}

void NetworkMode::StartDhcpServer() {
  RunCommand("server", kNetworkDhcpStartKey, kDefaultDhcpStartCommand);
}

void NetworkMode::StopDhcpServer() {
  RunCommand("client", kNetworkDhcpStopKey, kDefaultDhcpStopCommand);
}

// At start-up, a setting of off runs nothing and logs nothing. Otherwise the command is started
// first and the event is logged afterwards, whether or not the process could be started.
void NetworkMode::Apply(bool startup) {
  if (GetDhcpServer()) {
    StartDhcpServer();
    LogEvent(kEventSourceInstrument, wxString(), kStartLogText, wxString());
  } else if (!startup) {
    StopDhcpServer();
    LogEvent(kEventSourceInstrument, wxString(), kStopLogText, wxString());
  }
}

// The control program is used only when its path is non-empty and exists; the error_code overload
// keeps exists from throwing, and an error there counts as absent.
void NetworkMode::RunCommand(const char* word, const char* key, const char* defaultCommand) {
  std::vector<std::string> argv;
  std::error_code ec;
  if (!params_.controlProgramPath.empty() &&
      std::filesystem::exists(params_.controlProgramPath, ec)) {
    argv = {params_.controlProgramPath, word};
  } else {
    wxString command;
    {
      wxMutexLocker lock(ConfigMutex);
      wxConfigBase::Get()->Read(key, &command, defaultCommand);
    }
    // Without the control program, the configured or default command is split at blanks and run
    // directly as words, not through a shell.
    argv = SplitCommandAtBlanks(command.utf8_string());
  }
  ProcessRunner& runner =
      params_.runner != nullptr ? *params_.runner : GetDeviceProvider().Processes();
  const ProcessResult started = runner.Start(argv);
  // A failure to start is only printed to stderr; the caller and the log are not told.
  if (!started.started) {
    std::fprintf(stderr, "*** NetworkMode: %s\n", started.error.c_str());
  }
}
