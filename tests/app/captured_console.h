// The console command interface with its two streams in temporary files, read back as text:
// lines are fed to it on the calling thread, as its own thread would run them.
#pragma once

#include <cstdio>
#include <string>

#include "app/console_input.h"

class CapturedConsole {
 public:
  explicit CapturedConsole(bool hasGui = false, int inputFd = -1)
      : out_(tmpfile()), err_(tmpfile()), console_(hasGui, inputFd, out_, err_) {}
  ~CapturedConsole() {
    fclose(out_);
    fclose(err_);
  }
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;
  ConsoleInput& operator*() { return console_; }
  ConsoleInput* operator->() { return &console_; }
  void Feed(const std::string& text) { console_.Feed(text.data(), text.size()); }
  std::string Out() { return Read(out_); }
  std::string Err() { return Read(err_); }

 private:
  static std::string Read(FILE* file) {
    fflush(file);
    std::string text;
    rewind(file);
    char chunk[512];
    size_t count = 0;
    while ((count = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, count);
    return text;
  }
  FILE* out_;
  FILE* err_;
  ConsoleInput console_;
};
