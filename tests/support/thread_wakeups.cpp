// Reads /proc/self/task/<tid>/status and comm.
#include "support/thread_wakeups.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

const std::filesystem::path kTasks = "/proc/self/task";

}  // namespace

long VoluntarySwitches(pid_t tid) {
  std::ifstream status(kTasks / std::to_string(tid) / "status");
  const std::string key = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);) {
    // stol skips the whitespace after the key. A missing file or key gives -1.
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return -1;
}

long OwnVoluntarySwitches() { return VoluntarySwitches(static_cast<pid_t>(syscall(SYS_gettid))); }

std::vector<pid_t> ThreadsNamed(const std::string& name) {
  std::vector<pid_t> threads;
  std::error_code error;
  // If the task directory cannot be opened, the error_code overload makes the loop run zero times.
  // getline drops comm's line break, so the name compares as written.
  for (const auto& entry : std::filesystem::directory_iterator(kTasks, error)) {
    std::string comm;
    std::getline(std::ifstream(entry.path() / "comm"), comm);
    if (comm == name) threads.push_back(static_cast<pid_t>(std::stol(entry.path().filename())));
  }
  return threads;
}
