// The built program as a child process of a test: started with argv (no shell), its standard
// input, output and error on pipes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

struct ChildPipes {
  pid_t pid = -1;  // -1: the pipes or the fork failed
  int in = -1;     // the child's standard input (write end)
  int out = -1;    // its standard output (read end)
  int err = -1;    // its standard error (read end)
};

// Starts `program` with `args` in `home`, which is also its HOME. withDisplay false removes
// DISPLAY and WAYLAND_DISPLAY from its environment.
ChildPipes SpawnChild(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& home, bool withDisplay = true);

// Appends what the child writes on its standard output and error within timeoutMs to the two
// texts; an output that ends is closed and set to -1. False once both have ended.
bool ReadChildOutput(int& out, int& err, std::string& outText, std::string& errText, int timeoutMs);
