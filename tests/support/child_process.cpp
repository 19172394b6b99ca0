/*
 * SpawnChild forks and execs the program with three pipes, and the parent keeps only the write end
 * of the child's input and the read ends of its output and error. ChildProgram holds those ends
 * and the pid. Read polls both outputs through ReadChildOutput, while Alive and Reap collect the
 * wait status just once. The destructor kills and reaps a child that is still running before it
 * closes the ends.
 */
#include "support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

ChildPipes SpawnChild(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& home, bool withDisplay,
                      const std::string& display) {
  int in[2], out[2], err[2];
  // If any pipe fails, the default ChildPipes comes back, and its pid of -1 makes Started() false.
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child keeps only fds 0 to 2. A write end of its own input left open here would keep it
    // from ever seeing end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // The test may ignore SIGPIPE; a program started from a shell has it at its default.
    signal(SIGPIPE, SIG_DFL);
    if (chdir(home.c_str()) != 0) _exit(126);
    setenv("HOME", home.c_str(), 1);
    // A given display also clears WAYLAND_DISPLAY, so the child uses only the X display set below.
    if (!withDisplay || !display.empty()) {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
    }
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Exit code 127 marks a failed execv, as distinct from 126 for a home that could not be
    // entered.
    _exit(127);
  }
  // The parent drops the child's ends so that the output pipes reach end of file once the child
  // closes them.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  return {pid, in[1], out[0], err[0]};
}

bool ReadChildOutput(int& out, int& err, std::string& outText, std::string& errText,
                     int timeoutMs) {
  if (out < 0 && err < 0) return false;
  pollfd requests[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  // A timeout or poll error still answers true, because neither output is known to have ended.
  if (poll(requests, 2, timeoutMs) <= 0) return true;
  int* fds[2] = {&out, &err};
  std::string* sinks[2] = {&outText, &errText};
  for (int i = 0; i < 2; ++i) {
    if (*fds[i] < 0 || requests[i].revents == 0) continue;
    char chunk[4096];
    const ssize_t count = read(*fds[i], chunk, sizeof chunk);
    if (count > 0) {
      sinks[i]->append(chunk, static_cast<size_t>(count));
    } else {
      // A read of 0 (end of file) or -1 closes that end and sets it to -1. Both the loop and the
      // final answer then skip it.
      close(*fds[i]);
      *fds[i] = -1;
    }
  }
  return out >= 0 || err >= 0;
}

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& home, bool withDisplay) {
  // A program that ends while a line is being written to it must not end the test.
  signal(SIGPIPE, SIG_IGN);
  const ChildPipes child = SpawnChild(program, args, home, withDisplay);
  pid_ = child.pid;
  in_ = child.in;
  out_ = child.out;
  err_ = child.err;
}

ChildProgram::~ChildProgram() {
  // Only a child not yet reaped is killed, and the wait leaves no zombie behind.
  if (pid_ > 0 && !ended_) Reap(true);
  for (int fd : {in_, out_, err_}) {
    if (fd >= 0) close(fd);
  }
}

void ChildProgram::Send(const std::string& line) {
  if (in_ < 0) return;
  const std::string text = line + "\n";
  // With SIGPIPE ignored, a write to a child that has ended fails instead of ending the test, and
  // that failure is ignored.
  const ssize_t written = write(in_, text.data(), text.size());
  (void)written;
}

void ChildProgram::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void ChildProgram::CloseOutput() {
  for (int* fd : {&out_, &err_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool ChildProgram::Read(int timeoutMs) {
  return ReadChildOutput(out_, err_, outText_, errText_, timeoutMs);
}

bool ChildProgram::Alive() {
  if (ended_ || pid_ <= 0) return false;
  // WNOHANG only checks, without blocking. Once the child is reaped, ended_ stops any further
  // waitpid.
  if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

void ChildProgram::Signal(int signal) {
  if (!ended_ && pid_ > 0) ::kill(pid_, signal);
}

int ChildProgram::Reap(bool kill) {
  if (!ended_ && pid_ > 0) {
    if (kill) ::kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    ended_ = true;
  }
  return status_;
}
