// Runs external programs from an argument vector, never through a shell: each argument
// reaches the program as one string, whatever characters it holds.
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
};
