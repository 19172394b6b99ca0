// The program as a child process driven through its console, as the whole-program benchmarks
// run it: in an instrument root of its own (also its HOME), with its console on pipes and its
// standard error discarded, headless or on a given X display. It ends with the benchmark, also
// when that is killed. Header only: each benchmark is one source folder.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

class ConsoleProgram {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts path with args in root; an empty display runs it without one.
  ConsoleProgram(const std::string& path, const std::vector<std::string>& args,
                 const std::filesystem::path& root, const std::string& display) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(in[0], 0);
      dup2(out[1], 1);
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, 2);
      for (int fd : {in[0], in[1], out[0], out[1], devNull}) close(fd);
      if (chdir(root.c_str()) != 0) _exit(126);
      setenv("HOME", root.c_str(), 1);
      if (display.empty()) {
        unsetenv("DISPLAY");
      } else {
        setenv("DISPLAY", display.c_str(), 1);
      }
      std::vector<char*> argv = {const_cast<char*>(path.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    signal(SIGPIPE, SIG_IGN);
  }
  ~ConsoleProgram() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ConsoleProgram(const ConsoleProgram&) = delete;
  ConsoleProgram& operator=(const ConsoleProgram&) = delete;

  pid_t Pid() const { return pid_; }
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (write(in_, text.data(), text.size()) < 0) std::perror("write");
  }
  // Waits for text after `from`; the position after it, or npos at the deadline or the
  // output's end.
  size_t WaitFor(const std::string& text, size_t from, Clock::time_point deadline) {
    for (;;) {
      const size_t at = out_text_.find(text, from);
      if (at != std::string::npos) return at + text.size();
      if (Clock::now() > deadline || !ReadSome(20)) return std::string::npos;
    }
  }
  size_t Size() const { return out_text_.size(); }
  // Keeps the console's output flowing for a while.
  void Drain(Clock::duration time) {
    const auto end = Clock::now() + time;
    while (Clock::now() < end) {
      if (!ReadSome(20)) {
        std::this_thread::sleep_until(end);
        return;
      }
    }
  }
  // Sends Q and waits for the program's end; false when it had not ended within the limit
  // and was killed.
  bool Quit(Clock::duration limit) {
    Send("Q");
    close(in_);
    in_ = -1;
    const auto deadline = Clock::now() + limit;
    while (waitpid(pid_, nullptr, WNOHANG) != pid_) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return false;
      }
      if (!ReadSome(20)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return true;
  }

 private:
  // Reads what has come within waitMs; false once the output has ended.
  bool ReadSome(int waitMs) {
    pollfd request{out_, POLLIN, 0};
    if (poll(&request, 1, waitMs) <= 0) return true;
    char chunk[4096];
    const ssize_t count = read(out_, chunk, sizeof chunk);
    if (count <= 0) return false;
    out_text_.append(chunk, static_cast<size_t>(count));
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string out_text_;
};
