// The terminating signals' way to the main loop (see quit_signals.h): a handler that does only
// what is safe inside one (lock-free atomics, write, _exit), a self-pipe, and the running loop's
// watch on the pipe's read end.
#include "app/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include "core/ui_message_server.h"
#include "core/zul_thread.h"
#include "store/log.h"

namespace {

// The exit status of a process that a signal ended, as the shells report it.
constexpr int kSignalExitBase = 128;
// Text of the event log's row of a quit.
constexpr int kTextQuit = 35;

static_assert(std::atomic<int>::is_always_lock_free,
              "the signal handler may use only a lock-free atomic");
// The first terminating signal; 0 before one came.
std::atomic<int> firstSignal{0};
// Written by the handler, read by the main loop; -1 when the pipe could not be made.
int signalPipe[2] = {-1, -1};

// Appends a text to the line being built inside the handler, as far as the line holds.
void Append(char* line, size_t size, size_t& length, const char* text) {
  for (; *text != '\0' && length < size; ++text) line[length++] = *text;
}

void OnQuitSignal(int signal) {
  int none = 0;
  // The quit the first one asked for has not ended the process: this one does, now.
  if (!firstSignal.compare_exchange_strong(none, signal)) _exit(kSignalExitBase + signal);
  const int savedErrno = errno;
  // A quit from this moment on, as the console's Q notes it from its own thread.
  NoteQuitRequested();
  // Said on standard error at once, in one write: the operator sees the signal was heard also
  // while a start-up step runs without a loop.
  char line[64];
  size_t length = 0;
  Append(line, sizeof line, length, "## ");
  Append(line, sizeof line, length, QuitSignalName(signal));
  Append(line, sizeof line, length, ": quitting the application ##\n");
  ssize_t written = write(STDERR_FILENO, line, length);
  const unsigned char number = static_cast<unsigned char>(signal);
  written = write(signalPipe[1], &number, 1);
  (void)written;
  errno = savedErrno;
}

// Reads the signals' numbers from the pipe on the main loop's thread and hands each on.
class SignalPipeReader : public wxEventLoopSourceHandler {
 public:
  explicit SignalPipeReader(std::function<void(int)> quit) : quit_(std::move(quit)) {}
  void OnReadWaiting() override {
    unsigned char numbers[sizeof kTerminatingSignals / sizeof kTerminatingSignals[0]];
    const ssize_t count = read(signalPipe[0], numbers, sizeof numbers);
    for (ssize_t i = 0; i < count; ++i) quit_(numbers[i]);
  }
  void OnWriteWaiting() override {}
  void OnExceptionWaiting() override {}

 private:
  std::function<void(int)> quit_;
};

std::unique_ptr<SignalPipeReader> pipeReader;
std::unique_ptr<wxEventLoopSource> pipeWatch;

}  // namespace

void InstallQuitSignalHandlers() {
  // The pipe is made once; installing again (a test) reuses it.
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    signalPipe[0] = signalPipe[1] = -1;
    fprintf(stderr, "Terminating signals keep their default action: no pipe (errno %d)\n", errno);
    return;
  }
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Taken from here on, also while the toolkit waits on its display: the first is kept in the
  // pipe until the main loop watches it, a second ends the process.
  for (int signal : kTerminatingSignals) {
    // A signal the starting process ignores (nohup, a job in the background) stays ignored.
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    if (sigaction(signal, &action, nullptr) != 0)
      fprintf(stderr, "%s keeps its default action (errno %d)\n", QuitSignalName(signal), errno);
  }
}

void WatchQuitSignals(std::function<void(int signal)> quit) {
  if (signalPipe[0] < 0 || pipeWatch) return;
  pipeReader = std::make_unique<SignalPipeReader>(std::move(quit));
  pipeWatch.reset(
      wxEventLoopBase::AddSourceForFD(signalPipe[0], pipeReader.get(), wxEVENT_SOURCE_INPUT));
  if (!pipeWatch) {
    pipeReader.reset();
    fprintf(stderr, "Terminating signals are not watched: the main loop took no source\n");
  }
}

void TakePendingQuitSignals() {
  if (pipeReader) pipeReader->OnReadWaiting();
}

void StopWatchingQuitSignals() {
  pipeWatch.reset();
  pipeReader.reset();
}

void ForgetQuitSignals() {
  StopWatchingQuitSignals();
  unsigned char number = 0;
  while (signalPipe[0] >= 0 && read(signalPipe[0], &number, 1) == 1) {
  }
  firstSignal.store(0);
}

const char* QuitSignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal";
  }
}

void NoteQuitSignal(int signal) {
  NoteQuitRequested();
  LogEventById(kEventSourceInstrument, QuitSignalName(signal), kTextQuit, wxString());
}
