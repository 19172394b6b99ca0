// Runs external programs from an argument vector, never through a shell: each argument
// reaches the program as one string, whatever characters it holds. A program is either run
// to its end or started and left to run on its own.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  bool started = false;  // the program could be run
  int exitCode = -1;     // its exit status when it ended normally, else -1
  std::string error;     // why it could not be run or did not end normally
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // argv[0] names the program (looked up in PATH when it holds no '/'); waits for its end.
  virtual ProcessResult Run(const std::vector<std::string>& argv) = 0;
  // Starts the program and returns at once: `started` tells whether it could be run, nothing
  // waits for its end and exitCode stays -1. The runner sees to it that no finished program
  // is left behind as a zombie.
  virtual ProcessResult Start(const std::vector<std::string>& argv) = 0;
};
