// What the benchmarks that run the whole program print about the machine they ran on, and the
// busy load they can add to it. The machine is shared and its load varies, so every figure is
// printed beside the load averages and the processors the run may use; BusyLoad makes a given
// load reproducible on a quiet machine. Header only: each benchmark is one source folder.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
inline std::string LoadAverages() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  if (!(in >> one >> five >> fifteen)) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
  return text;
}

// The processors this process (and so every child it starts) may run on, as taskset set them.
inline int AllowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
}

// Processes that keep a processor busy each, on the processors this process may use, for as
// long as the object lives: with taskset -c 0,1 and four of them, the two processors each carry
// two busy processes, as every processor of an 8-core machine does at a load of 16.
class BusyLoad {
 public:
  explicit BusyLoad(int processes) {
    for (int i = 0; i < processes; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        // Ends with the benchmark, also when that is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (volatile unsigned long spin = 0;; spin = spin + 1) {
        }
      }
      if (pid > 0) children_.push_back(pid);
    }
  }
  ~BusyLoad() {
    for (pid_t pid : children_) kill(pid, SIGKILL);
    for (pid_t pid : children_) waitpid(pid, nullptr, 0);
  }
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;
  int Count() const { return static_cast<int>(children_.size()); }

 private:
  std::vector<pid_t> children_;
};
