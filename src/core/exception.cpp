// Exceptions: the announcement on standard error and the single event-log row.
#include "core/exception.h"

#include <atomic>
#include <cstdio>

namespace {
// Atomic so that installing the writer and logging from another thread never race on the pointer.
std::atomic<ExceptionLogHook> logHook{nullptr};
}

void SetExceptionLogHook(ExceptionLogHook hook) { logHook.store(hook); }
ExceptionLogHook GetExceptionLogHook() { return logHook.load(); }

Exception::Exception(int source, int param, int code, const wxString& text)
    : text_(text), source_(source), param_(param), code_(code) {
  std::fprintf(stderr, "***Exception*** %s 0x%04x\n", static_cast<const char*>(text_.utf8_str()),
               static_cast<unsigned>(code_));
}

void Exception::Log() {
  if (logged_) return;
  // The flag is set before the writer is looked up, so a call made while no writer is installed
  // still counts as logged and every later call does nothing.
  logged_ = true;
  if (ExceptionLogHook hook = logHook.load()) hook(source_, wxString(), text_, wxString());
}

namespace {
wxString SoftwareText(const char* file, int line, const wxString& text) {
  return wxString::Format("Software exception: %s:%d:", file ? file : "", line) + text;
}
}  // namespace

SoftwareException::SoftwareException(const char* file, int line, bool flag, const wxString& text)
    : Exception(EXC_SOURCE_INSTRUMENT, 0, 0, SoftwareText(file, line, text)),
      line_(line),
      file_(file),
      flag_(flag) {
  std::fprintf(stderr, "***Software Exception*** FILE:%s LINE:%d\n", file ? file : "", line);
}
