// Bench multimeter over TCP. Commands are whole lines sent with MSG_NOSIGNAL until every byte
// has gone; a reply is one line read with a time-out into a bounded buffer. The peer closing
// or resetting the connection closes our socket, so no later call spins on a dead link.
#include "txswitch/fluke.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#include <wx/config.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/config.h"
#include "core/thread_holder.h"
#include "store/log.h"

namespace {

// The name under which the holder starts this thread.
constexpr const char* kThreadName = "Fluke";
// Run waits at most this long for a message in each round, so a stop request is seen within about
// this time even while no message arrives.
constexpr unsigned kMessageWaitMs = 100;
// Left to us: the address a bench meter gets on the instrument's own network.
constexpr const char* kDefaultHost = "192.168.1.50";
constexpr long kDefaultPort = 3490;
// A file of this name in the user's documents directory enables the meter even when the
// configuration key is off.
constexpr const char* kMarkerFile = "fluke_active";
constexpr int kEventSourceFluke = 14;
constexpr size_t kReplyBufferSize = 256;  // the terminating zero included
// Measure asks the meter for at most this many samples per round, so a larger request is split; 40
// samples would go as 16, 16 and 8.
constexpr size_t kMaxChunk = 16;
// Each measure request averages this many samples, which fits in one round.
constexpr size_t kSamplesPerRequest = 2;
constexpr int kIdWaitMs = 10;
// The waits before reading a reply grow with the round's sample count: for 2 samples the *OPC?
// query sleeps 200 ms and the fetch 100 ms.
constexpr int kOpcWaitPerSampleMs = 100;
constexpr int kFetchWaitPerSampleMs = 50;
// The kind written into a reading is volts only while the meter is set for DC volts; any other
// mode, none included, gives amps.
constexpr int kKindVolts = 1;
constexpr int kKindAmps = 6;
// mode_ takes one of these; kModeNone makes the next configure request send its commands again.
constexpr int kModeNone = 0;
constexpr int kModeVolts = 1;
constexpr int kModeAmpsLow = 2;
constexpr int kModeAmpsHigh = 3;

// The one meter thread; the free functions at the end of the file reach it only through this
// holder.
ThreadHolder<Fluke> flukeThread;

// Guards resultReceiver, which the program installs from another thread.
std::mutex receiverMutex;
FlukeResultReceiver resultReceiver;

// The receiver is copied under the lock and called outside it, so a receiver that blocks or
// installs another does not hold receiverMutex. The message always leaves the caller's hands: the
// receiver gets it, or it is deleted here.
void PostResult(Message* message) {
  FlukeResultReceiver receiver;
  {
    std::lock_guard<std::mutex> hold(receiverMutex);
    receiver = resultReceiver;
  }
  if (receiver) {
    receiver(message);
  } else {
    delete message;
  }
}

bool MarkerFileExists() {
  const std::filesystem::path documents(wxStandardPaths::Get().GetDocumentsDir().ToStdString());
  // The error_code overload makes an unreadable documents directory count as no marker instead of
  // throwing.
  std::error_code error;
  return std::filesystem::exists(documents / kMarkerFile, error);
}

// Blocks the meter thread, which is the only thread that talks to the meter.
void PauseMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// An enabled meter starts as not connected: nothing is opened until a connect message arrives.
Fluke::Fluke(const FlukeOptions& options)
    : ZulThread(kThreadName, kFlukeDisabled), identification_("unknown"), options_(options) {
  bool enabled = false;
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase::Get()->Read("/Fluke/isEnabled", &enabled, false);
  }
  enabled = enabled || MarkerFileExists();
  printf("fluke: is %srequested to be used.\n", enabled ? "" : "NOT ");
  fflush(stdout);
  SetState(enabled ? kFlukeNotConnected : kFlukeDisabled);
}

// Disconnect hands the meter back to local control while the socket is still open; the later
// CloseSocket then finds nothing to close.
Fluke::~Fluke() {
  Disconnect();
  CloseSocket();
}

wxString Fluke::GetStatusText() {
  switch (GetSyncState()) {
    case kFlukeDisabled:
      return "DISABLED";
    case kFlukeNotConnected:
      return "NOTINIT";
    case kFlukeConnected:
      return "IDLE";
    // A state outside the three gives an empty text.
    default:
      return wxString();
  }
}

bool Fluke::Run() {
  // The state is read once before the loop, so a thread built disabled discards every message;
  // Dispatch reads the state again for each message it handles.
  const int state = GetSyncState();
  while (IsRunning() && !TestDestroy()) {
    std::unique_ptr<Message> message = GetMessage(kMessageWaitMs);
    // After one waiting read the queue is drained without waiting, until it is empty or the thread
    // is stopped.
    while (message) {
      if (state != kFlukeDisabled) Dispatch(*message);
      message = IsRunning() ? GetMessage(0) : nullptr;
    }
  }
  return true;
}

// Connect and disconnect need an enabled thread, configuration and measuring a connected one;
// otherwise the message is dropped, and a measure request then gets no reading at all.
void Fluke::Dispatch(const Message& message) {
  const int state = GetSyncState();
  const bool enabled = state == kFlukeNotConnected || state == kFlukeConnected;
  const bool connected = state == kFlukeConnected;
  switch (message.type) {
    case MSG_FLUKE_CONNECT:
      if (enabled) Connect();
      break;
    case MSG_FLUKE_DISCONNECT:
      if (enabled) Disconnect();
      break;
    case MSG_FLUKE_VOLTAGE:
      if (connected) ConfigureVoltage();
      break;
    case MSG_FLUKE_CURRENT_LOW:
      if (connected) ConfigureCurrent(kModeAmpsLow);
      break;
    case MSG_FLUKE_CURRENT_HIGH:
      if (connected) ConfigureCurrent(kModeAmpsHigh);
      break;
    case MSG_FLUKE_MEASURE:
      if (connected) {
        // Kept so that the reading posted by Measure carries the request's id.
        measureId_ = message.arg;
        Measure(kSamplesPerRequest);
      }
      break;
    default:
      break;
  }
}

// Host and port are read from the configuration on each connect, so a changed setting takes effect
// at the next connect message.
bool Fluke::Connect() {
  long port = 0;
  {
    wxMutexLocker lock(ConfigMutex);
    wxConfigBase* config = wxConfigBase::Get();
    config->Read("/Fluke/Hostname", &host_, kDefaultHost);
    config->Read("/Fluke/Port", &port, kDefaultPort);
  }
  port_ = static_cast<int>(port);
  // A second connect replaces the first connection; the old socket must not leak.
  CloseSocket();
  // An empty host or a zero port fails at once, with no attempt and no pause.
  if (host_.empty() || port_ == 0) {
    printf("fluke: Invalid hostname (%s) or port (%d) is zero.\n", host_.utf8_str().data(), port_);
    SetState(kFlukeNotConnected);
    return false;
  }
  printf("fluke: Trying connecting to host %s port %d.\n", host_.utf8_str().data(), port_);
  const std::string service = std::to_string(port_);
  bool connected = false;
  // Each attempt resolves the host again and tries the addresses in order; the first that connects
  // is kept and Setup decides the outcome. A pause follows every failed attempt, the last
  // included: with 3 attempts and 1000 ms, an unreachable host costs about three seconds. With no
  // attempts allowed the connect fails.
  for (int budget = options_.connectAttempts; budget > 0 && !connected; --budget) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const int resolved = getaddrinfo(host_.utf8_str().data(), service.c_str(), &hints, &addresses);
    if (resolved != 0) {
      printf("fluke: getaddrinfo error: %s\n", gai_strerror(resolved));
    } else if (addresses == nullptr) {
      printf("fluke: No servinfo");
    } else {
      for (addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
        const int fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) {
          printf("fluke: failed to create socket: %d errno=%d\n", fd, errno);
          continue;
        }
        if (::connect(fd, address->ai_addr, address->ai_addrlen) < 0) {
          printf("fluke: failed to connect socket: %d errno=%d\n", fd, errno);
          ::close(fd);
          continue;
        }
        // socket_ must be set before Setup, whose sends and queries use it.
        socket_ = fd;
        connected = Setup();
        break;
      }
      if (!connected) {
        printf("fluke: failed to connect.");
        CloseSocket();
      }
    }
    // The address list is freed on every path through the attempt.
    if (addresses != nullptr) freeaddrinfo(addresses);
    if (!connected) {
      PauseMs(options_.retryPauseMs);
      printf("fluke: Trying again.");
    }
    fflush(stdout);
  }
  if (connected) {
    printf("fluke: Connect%s to remote instrument%s.\n", "ed", "");
    LogEvent(kEventSourceFluke, wxString(),
             wxString::Format("Fluke connected to %s port %d: %s.", host_, port_, identification_),
             wxString());
    // A new connection says nothing of the meter's function, so the next configure request sends
    // its commands.
    mode_ = kModeNone;
    SetState(kFlukeConnected);
  } else {
    printf("fluke: Connect%s to remote instrument%s.\n", "ion", " failed");
    CloseSocket();
    SetState(kFlukeNotConnected);
  }
  fflush(stdout);
  return connected;
}

// *IDN? with no line in time leaves the identification "unknown". The version reply is read only
// to take it off the socket before the next query.
bool Fluke::Setup() {
  Send(":SYST:REM\n");
  Send("*CLS\n");
  std::string reply;
  identification_ =
      Query("*IDN?\n", kIdWaitMs, &reply) ? wxString::FromUTF8(reply.c_str()) : wxString("unknown");
  Query(":SYST:VERS?\n", kIdWaitMs, &reply);
  Send("ZERO:AUTO ON\n");
  Send("TRIG:SOUR IMM\n");
  Send("TRIG:DEL 0\n");
  Send("TRIG:COUN 1\n");
  // The meter closing during the set-up leaves nothing connected.
  return socket_ >= 0;
}

// The state becomes not connected even when no socket was open.
void Fluke::Disconnect() {
  if (socket_ >= 0) {
    Send(":SYST:LOC\n");
    CloseSocket();
  }
  SetState(kFlukeNotConnected);
}

bool Fluke::ConfigureVoltage() {
  // An unchanged mode sends nothing; a failed send leaves mode_ as it was.
  if (socket_ < 0 || mode_ == kModeVolts) return mode_ == kModeVolts;
  if (Send(":CONF:VOLT:DC DEF, DEF\n")) mode_ = kModeVolts;
  return mode_ == kModeVolts;
}

bool Fluke::ConfigureCurrent(int mode) {
  // The range goes first; if it cannot be sent, mode_ is unchanged. If the configure command then
  // fails, mode_ becomes none, so the next request sends both again.
  if (socket_ < 0 || mode_ == mode) return mode_ == mode;
  const bool low = mode == kModeAmpsLow;
  if (!Send(low ? "CURR:DC:RANG 0.1\n" : "CURR:DC:RANG 10\n")) return false;
  mode_ = Send(low ? ":CONF:CURR:DC 0.1, MIN\n" : ":CONF:CURR:DC 10, MIN\n") ? mode : kModeNone;
  return mode_ == mode;
}

// Without a socket no reading is posted. Otherwise exactly one reading follows: on a failed query
// the loop stops and ok is false, while the mean still covers the values read so far. The *OPC?
// retries count over the whole measure, not per round. A fetch reply "1.5,2.5" for 2 samples gives
// sum 4, count 2 and mean 2.
void Fluke::Measure(size_t samples) {
  if (socket_ < 0) {
    printf("fluke: not connected.\n");
    fflush(stdout);
    return;
  }
  double sum = 0;
  int count = 0;
  bool ok = true;
  size_t remaining = samples;
  int notDone = 0;
  while (remaining > 0) {
    const size_t n = std::min(remaining, kMaxChunk);
    char command[32];
    std::snprintf(command, sizeof(command), "SAMP:COUN %zu\n", n);
    Send(command);
    Send("INIT\n");
    std::string reply;
    if (!Query("*OPC?\n", kOpcWaitPerSampleMs * static_cast<int>(n), &reply)) {
      ok = false;
      break;
    }
    if (reply.empty() || reply[0] != '1') {
      // A meter that never completes must not hold the thread for ever.
      if (++notDone >= options_.opcAttempts) {
        ok = false;
        break;
      }
      continue;
    }
    if (!Query(":FETCH?\n", kFetchWaitPerSampleMs * static_cast<int>(n), &reply)) {
      ok = false;
      break;
    }
    AddFlukeFetchValues(reply, n, &sum, &count);
    remaining -= n;
  }
  auto reading = std::make_shared<FlukeReading>();
  reading->identification = identification_;
  reading->mean = count > 0 ? sum / count : 0.0;
  reading->kind = mode_ == kModeVolts ? kKindVolts : kKindAmps;
  reading->measureId = measureId_;
  reading->count = count;
  reading->ok = ok;
  PostResult(new FlukeMeasurementMessage(reading));
}

// An empty command succeeds with nothing sent. A partial send goes on from where it stopped, and
// EINTR is retried. MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a signal;
// any other error returns false and leaves the socket open.
bool Fluke::Send(const std::string& command) {
  if (command.empty()) return true;
  if (socket_ < 0) {
    printf("fluke: send string error - not connected");
    fflush(stdout);
    return false;
  }
  size_t sent = 0;
  while (sent < command.size()) {
    const ssize_t result =
        ::send(socket_, command.data() + sent, command.size() - sent, MSG_NOSIGNAL);
    if (result >= 0) {
      sent += static_cast<size_t>(result);
      continue;
    }
    if (errno == EINTR) continue;
    const int error = errno;
    fprintf(stderr, "fluke: write fail: errno=%d '%s'\n", error, std::strerror(error));
    if (error == EPIPE) {
      fprintf(stderr, "*** EPIPE error...shutting down fluke connection  ***\n");
    }
    // A connection the meter broke off is closed; nothing later may write to it.
    if (error == EPIPE || error == ECONNRESET) CloseSocket();
    return false;
  }
  return true;
}

// The fixed sleep comes before ReadLine's own deadline, so a query can take up to waitMs plus
// replyTimeoutMs.
bool Fluke::Query(const std::string& command, int waitMs, std::string* reply) {
  if (!Send(command)) return false;
  PauseMs(waitMs);
  return ReadLine(reply);
}

// One deadline covers the whole line, not each read. Bytes after the first line end are dropped
// with received, and a prompt line counts as failure.
bool Fluke::ReadLine(std::string* reply) {
  if (socket_ < 0) return false;
  std::string received;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.replyTimeoutMs);
  char buffer[kReplyBufferSize];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waitFor{socket_, POLLIN, 0};
    const int ready = ::poll(&waitFor, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // Never more than the reply buffer holds, its terminating zero counted.
    const size_t room = kReplyBufferSize - 1 - received.size();
    const ssize_t count = ::recv(socket_, buffer, room, 0);
    if (count < 0 && errno == EINTR) continue;
    // A zero count is an orderly close by the meter.
    if (count <= 0) {
      // The meter closed or reset the connection: it is closed here too.
      CloseSocket();
      return false;
    }
    received.append(buffer, static_cast<size_t>(count));
    std::string line;
    if (CutFlukeReplyLine(received, &line)) {
      if (IsFlukePrompt(line)) return false;
      *reply = line;
      return true;
    }
    if (received.size() >= kReplyBufferSize - 1) return false;
  }
}

// Calling it again does nothing, so every path may close without checking.
void Fluke::CloseSocket() {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
}

bool StartFluke(int priority, const FlukeOptions& options) {
  // The holder builds the thread through this factory, with the options given.
  return flukeThread.Start(static_cast<unsigned>(priority),
                           [&options] { return std::make_unique<Fluke>(options); });
}

void StopFluke() { flukeThread.Stop(); }

int GetFlukeThreadTaskId() { return flukeThread.TaskId(); }

bool IsFlukeEnabled() {
  // The shared_ptr copy keeps the thread alive during the check; a thread that is not connected
  // still counts as enabled.
  std::shared_ptr<Fluke> thread = flukeThread.Get();
  return thread != nullptr && thread->GetSyncState() != kFlukeDisabled;
}

void PostToFluke(Message* message) { flukeThread.Post(message); }

// The measure request's id becomes the stored phase id.
ExternalReading ExternalReadingOf(const FlukeReading& reading) {
  ExternalReading stored;
  stored.InstrID = reading.identification;
  stored.Mean = reading.mean;
  stored.Kind = reading.kind;
  stored.PhaseID = reading.measureId;
  stored.SampleCount = reading.count;
  stored.Ok = reading.ok;
  return stored;
}

void SetFlukeResultReceiver(FlukeResultReceiver receiver) {
  std::lock_guard<std::mutex> hold(receiverMutex);
  resultReceiver = std::move(receiver);
}

bool HasFlukeResultReceiver() {
  std::lock_guard<std::mutex> hold(receiverMutex);
  return static_cast<bool>(resultReceiver);
}
