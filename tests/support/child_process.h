// The built program as a child process of a test: started with argv (no shell), its standard
// input, output and error on pipes, and SIGPIPE at its default action as from a shell (whatever
// the test itself does with it).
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
// DISPLAY and WAYLAND_DISPLAY from its environment; a `display` given replaces the test's
// DISPLAY (and removes WAYLAND_DISPLAY).
ChildPipes SpawnChild(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& home, bool withDisplay = true,
                      const std::string& display = std::string());

// Appends what the child writes on its standard output and error within timeoutMs to the two
// texts; an output that ends is closed and set to -1. False once both have ended.
bool ReadChildOutput(int& out, int& err, std::string& outText, std::string& errText, int timeoutMs);

// A started program with its pipes and what it has written so far. A program that still runs
// when the object goes is killed and reaped.
class ChildProgram {
 public:
  ChildProgram(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& home, bool withDisplay = true);
  virtual ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  const std::string& Out() const { return outText_; }
  const std::string& Err() const { return errText_; }

  // The line and a line break on its standard input (nothing once that is closed).
  void Send(const std::string& line);
  // Closes its standard input.
  void CloseInput();
  // Closes the read ends of its standard output and error: what it writes from now on goes to
  // pipes without a reader.
  void CloseOutput();
  // Reads what it writes within timeoutMs; false once both outputs have ended.
  bool Read(int timeoutMs);
  // Whether it still runs; once it has ended, Status() is its wait status.
  bool Alive();
  // Waits for its end (killing it first when `kill`); its wait status.
  int Reap(bool kill);
  // Sends it the signal, as kill(1) does.
  void Signal(int signal);
  int Status() const { return status_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool ended_ = false;
  int status_ = 0;
  std::string outText_;
  std::string errText_;
};
