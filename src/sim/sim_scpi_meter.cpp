// Simulated SCPI bench meter. One server thread accepts one client at a time (a new client
// replaces the old) and answers its lines in order; changes a test asks for that touch the
// sockets are carried out by that thread, so no descriptor is closed under a running poll.
#include "sim/sim_scpi_meter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/zul_thread.h"

namespace {

constexpr const char* kIdentification = "SIMMETER,BENCH-DMM,0001,1.0";
constexpr const char* kVersion = "1994.0";
constexpr int kErrorUndefinedHeader = -113;
constexpr int kErrorDataStale = -230;
constexpr size_t kReadChunk = 512;
// Requests of the test thread are carried out within one turn of the server; it waits this
// long at most for one.
constexpr int kTurnTimeoutMs = 5000;

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

SimScpiMeter::SimScpiMeter(const SimScpiMeterOptions& options) : options_(options) {}

// Set stop_ under the lock, then wake the server's poll so it sees the flag. Joining before
// closing keeps every descriptor open while the server thread can still use it. Wake only when
// Start got as far as creating the pipe.
SimScpiMeter::~SimScpiMeter() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  if (wakeWrite_ >= 0) Wake();
  if (thread_.joinable()) thread_.join();
  for (int fd : {listener_, client_, wakeRead_, wakeWrite_}) {
    if (fd >= 0) ::close(fd);
  }
}

// The wake pipe is created first so that Wake always has a descriptor. Binding port 0 lets the
// kernel choose a port, which getsockname then reports. On failure, the descriptors opened so far
// stay set and the destructor closes them; the server thread starts only on success.
bool SimScpiMeter::Start(std::string* error) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) < 0) {
    if (error) *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // ephemeral
  socklen_t length = sizeof(address);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) < 0 ||
      ::listen(listener_, 4) < 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
    if (error) *error = std::string("listen on 127.0.0.1: ") + std::strerror(errno);
    return false;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread(&SimScpiMeter::Serve, this);
  return true;
}

void SimScpiMeter::RefuseConnections() {
  std::lock_guard<std::mutex> hold(mutex_);
  // A listener shut down stops listening, so connects are refused; the server no longer
  // polls it.
  refusing_ = true;
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  Wake();
}

void SimScpiMeter::AcceptThenClose() {
  std::lock_guard<std::mutex> hold(mutex_);
  acceptThenClose_ = true;
}

void SimScpiMeter::CloseDuringReply() {
  std::lock_guard<std::mutex> hold(mutex_);
  closeDuringReply_ = true;
}

void SimScpiMeter::NeverAnswer(const std::string& command) {
  std::lock_guard<std::mutex> hold(mutex_);
  neverAnswer_[command] = true;
}

void SimScpiMeter::IdnPromptOnly() {
  std::lock_guard<std::mutex> hold(mutex_);
  idnPromptOnly_ = true;
}

void SimScpiMeter::OpcNeverOne() {
  std::lock_guard<std::mutex> hold(mutex_);
  opcNeverOne_ = true;
}

void SimScpiMeter::FetchValues(const std::string& reply) {
  std::lock_guard<std::mutex> hold(mutex_);
  hasFetchValues_ = true;
  fetchValues_ = reply;
}

void SimScpiMeter::FetchGarbage() {
  std::lock_guard<std::mutex> hold(mutex_);
  fetchGarbage_ = true;
}

void SimScpiMeter::SlowReply(int ms) {
  std::lock_guard<std::mutex> hold(mutex_);
  slowReplyMs_ = ms;
}

// DropClient(true) sends RST at once; waking the server makes it rebuild its poll set from the
// now-empty client_.
void SimScpiMeter::ResetConnection() {
  std::lock_guard<std::mutex> hold(mutex_);
  DropClient(true);
  Wake();
}

// The pipe is non-blocking and the result is ignored: a full pipe already holds a pending wake-up,
// and the server drains every byte each turn.
void SimScpiMeter::Wake() {
  const char byte = 0;
  (void)!::write(wakeWrite_, &byte, 1);
}

std::vector<std::string> SimScpiMeter::ReceivedLines() {
  std::lock_guard<std::mutex> hold(mutex_);
  return received_;
}

std::string SimScpiMeter::Function() {
  std::lock_guard<std::mutex> hold(mutex_);
  return function_;
}

std::string SimScpiMeter::Range() {
  std::lock_guard<std::mutex> hold(mutex_);
  return range_;
}

int SimScpiMeter::SampleCount() {
  std::lock_guard<std::mutex> hold(mutex_);
  return sampleCount_;
}

int SimScpiMeter::InitCount() {
  std::lock_guard<std::mutex> hold(mutex_);
  return initCount_;
}

int SimScpiMeter::ConnectionCount() {
  std::lock_guard<std::mutex> hold(mutex_);
  return connections_;
}

std::vector<int> SimScpiMeter::Errors() {
  std::lock_guard<std::mutex> hold(mutex_);
  return errors_;
}

// Clearing pending_ keeps a partial line from the old client from being joined to the next
// client's bytes.
void SimScpiMeter::DropClient(bool reset) {
  if (client_ < 0) return;
  if (reset) {
    // Closing with a zero linger time sends RST instead of FIN.
    linger abort{1, 0};
    ::setsockopt(client_, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
  }
  ::close(client_);
  client_ = -1;
  pending_.clear();
}

// The mutex is held for the whole loop except during poll and the sleeps in Reply and *OPC?. The
// poll set is rebuilt each turn from the current fields, so a change takes effect on the next
// turn, after a wake or at most kTurnTimeoutMs.
void SimScpiMeter::Serve() {
  pthread_setname_np(pthread_self(), "SimScpiMeter");  // as the system's tools show it
  // The program's quit is the main thread's.
  BlockTerminatingSignals();
  std::unique_lock<std::mutex> hold(mutex_);
  while (!stop_) {
    pollfd fds[3] = {
        {wakeRead_, POLLIN, 0}, {refusing_ ? -1 : listener_, POLLIN, 0}, {client_, POLLIN, 0}};
    hold.unlock();
    const int ready = ::poll(fds, 3, kTurnTimeoutMs);
    hold.lock();
    if (stop_) break;
    // Time-out or poll error: nothing to handle, so rebuild the set and poll again.
    if (ready <= 0) continue;
    if (fds[0].revents != 0) {
      char drain[16];
      while (::read(wakeRead_, drain, sizeof(drain)) > 0) {
      }
    }
    // The fd check skips the listener slot when it was polled as -1 during refusal.
    if ((fds[1].revents & POLLIN) != 0 && fds[1].fd == listener_) {
      const int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (accepted >= 0) {
        // A new client replaces the current one; with acceptThenClose_ the connection is still
        // counted, then closed immediately.
        DropClient(false);
        ++connections_;
        client_ = accepted;
        if (acceptThenClose_) {
          acceptThenClose_ = false;
          DropClient(false);
        }
      }
    }
    // Checking against client_ skips events for a descriptor that was dropped or replaced earlier
    // in this turn.
    if (fds[2].fd >= 0 && fds[2].fd == client_ && fds[2].revents != 0) {
      char buffer[kReadChunk];
      const ssize_t count = ::recv(client_, buffer, sizeof(buffer), 0);
      // Zero means the peer closed and negative a receive error; either ends the client.
      if (count <= 0) {
        DropClient(false);
        continue;
      }
      pending_.append(buffer, static_cast<size_t>(count));
      size_t end = 0;
      // Stop if a handler dropped the client, as CloseDuringReply does. Each '\n' ends a line and
      // a trailing '\r' is stripped, so "*IDN?\r\n" is handled as "*IDN?".
      while (client_ >= 0 && (end = pending_.find('\n')) != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Handle(line, hold);
      }
    }
  }
}

// The client is captured before any delay, and the send happens only if the same client is still
// connected after the lock is taken again. A cut reply sends the first half with no newline; for
// the 27-character identification that is 13 bytes.
void SimScpiMeter::Reply(const std::string& text, std::unique_lock<std::mutex>& hold) {
  const int client = client_;
  const int delayMs = slowReplyMs_;
  if (closeDuringReply_) {
    closeDuringReply_ = false;
    const std::string half = text.substr(0, text.size() / 2);
    if (!half.empty()) (void)!::send(client, half.data(), half.size(), MSG_NOSIGNAL);
    DropClient(false);
    return;
  }
  const std::string line = text + "\n";
  if (delayMs > 0) {
    hold.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    hold.lock();
  }
  if (client_ != client || client < 0) return;
  // One write per reply, as the client reads a reply in one go.
  (void)!::send(client, line.data(), line.size(), MSG_NOSIGNAL);
}

// The line is split at its first space. Every line is recorded, including ignored setters.
// NeverAnswer silences only queries. Lines matching no case fall through to error -113.
void SimScpiMeter::Handle(const std::string& line, std::unique_lock<std::mutex>& hold) {
  received_.push_back(line);
  std::string command = line;
  std::string argument;
  const size_t blank = line.find(' ');
  if (blank != std::string::npos) {
    command = line.substr(0, blank);
    argument = line.substr(blank + 1);
  }
  const bool silent = neverAnswer_.count(command) != 0;
  if (command == ":SYST:REM" || command == ":SYST:LOC" || command == "ZERO:AUTO" ||
      command == "TRIG:SOUR" || command == "TRIG:DEL" || command == "TRIG:COUN") {
    return;
  }
  if (command == "*CLS") {
    errors_.clear();
    return;
  }
  if (command == "*IDN?") {
    if (!silent) Reply(idnPromptOnly_ ? "=>" : kIdentification, hold);
    return;
  }
  if (command == ":SYST:VERS?") {
    if (!silent) Reply(kVersion, hold);
    return;
  }
  // Configure commands are matched on the whole line, so other spacing or arguments count as
  // undefined headers.
  if (line == ":CONF:VOLT:DC DEF, DEF") {
    function_ = "VOLT:DC";
    range_ = "AUTO";
    return;
  }
  if (line == "CURR:DC:RANG 0.1" || line == "CURR:DC:RANG 10") {
    range_ = argument;
    return;
  }
  if (line == ":CONF:CURR:DC 0.1, MIN" || line == ":CONF:CURR:DC 10, MIN") {
    function_ = "CURR:DC";
    // For ":CONF:CURR:DC 0.1, MIN" the argument is "0.1, MIN" and the range becomes "0.1".
    range_ = argument.substr(0, argument.find(','));
    return;
  }
  if (command == "SAMP:COUN") {
    const int count = std::atoi(argument.c_str());
    // atoi gives 0 for non-numeric text, so a count below 1 falls through to error -113 and the
    // previous count stays.
    if (count >= 1) {
      sampleCount_ = count;
      return;
    }
  } else if (command == "INIT") {
    ++initCount_;
    armed_ = true;
    armedAtMs_ = NowMs();
    return;
  } else if (command == "*OPC?") {
    // Like the real query: the answer waits until the armed readings are complete.
    const long long doneAt = armedAtMs_ + static_cast<long long>(sampleCount_) * options_.sampleMs;
    const long long waitMs = armed_ ? doneAt - NowMs() : 0;
    if (waitMs > 0) {
      hold.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      hold.lock();
    }
    if (!silent) Reply(opcNeverOne_ ? "0" : "1", hold);
    return;
  } else if (command == ":FETCH?") {
    if (!armed_) {
      errors_.push_back(kErrorDataStale);
      // Fetching before any INIT queues -230 and replies with just a newline.
      if (!silent) Reply("", hold);
      return;
    }
    std::string values;
    if (fetchGarbage_) {
      values = "abc,#!?";
    } else if (hasFetchValues_) {
      values = fetchValues_;
    } else {
      const double source = function_ == "CURR:DC" ? options_.ampsA : options_.voltsV;
      for (int i = 0; i < sampleCount_; ++i) {
        // One linear congruential step per reading gives unit in [0,1] and a value within plus or
        // minus noise of the source. With unit 0.75 and noise 1e-6 on 1 V, the reading is
        // "+1.00000050E+00". The state persists, so successive fetches differ.
        noiseState_ = noiseState_ * 1103515245u + 12345u;
        const double unit = static_cast<double>((noiseState_ >> 8) & 0xFFFF) / 0xFFFF;
        char value[32];
        std::snprintf(value, sizeof(value), "%+.8E", source + (2 * unit - 1) * options_.noise);
        if (i > 0) values += ',';
        values += value;
      }
    }
    if (!silent) Reply(values, hold);
    return;
  }
  errors_.push_back(kErrorUndefinedHeader);
}
