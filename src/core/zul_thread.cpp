// Thread framework. Lock order: the thread-list mutex, then a receiving queue's mutex; a
// broadcast holds the list while it posts so that no listed thread is deleted meanwhile.
#include "core/zul_thread.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

namespace {

// How long shut-down waits for the thread bodies without one of them ending.
constexpr unsigned kThreadExitTimeoutMs = 4000;
// Where a body's escaping exception is reported from, as the console line names it.
constexpr const char* kThreadModule = "zul_thread";
constexpr int kThreadGuardLine = 253;
constexpr size_t kOsThreadNameBytes = 15;

// Both are built on first use and never destroyed: a thread object may go while the process
// ends (a holder at namespace scope), after function-local statics would be gone.
std::recursive_mutex& ThreadListMutex() {
  static auto* mutex = new std::recursive_mutex;
  return *mutex;
}

std::vector<ZulThread*>& ThreadList() {
  static auto* list = new std::vector<ZulThread*>;
  return *list;
}

}  // namespace

WaitCounter& GetThreadExitWait() {
  static auto* wait = new WaitCounter;  // never destroyed, as the thread list
  return *wait;
}

// ---- MessageQueue

void MessageQueue::Create() {
  std::lock_guard<std::mutex> hold(mutex_);
  alive_ = true;
}

void MessageQueue::Destroy() {
  std::lock_guard<std::mutex> hold(mutex_);
  list_.clear();
  alive_ = false;
}

void MessageQueue::Post(Message* message) {
  std::unique_ptr<Message> owned(message);
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Ownership passed with the call: a destroyed queue deletes the message at once.
    if (!alive_) return;
    list_.push_back(std::move(owned));
  }
  condition_.notify_one();
}

bool MessageQueue::Get(Message** out, unsigned timeoutMs) {
  *out = nullptr;
  std::unique_lock<std::mutex> hold(mutex_);
  if (list_.empty() && timeoutMs != 0)
    condition_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                        [this] { return !list_.empty(); });
  if (list_.empty()) return false;
  *out = list_.front().release();
  list_.pop_front();
  return true;
}

std::deque<std::unique_ptr<Message>> MessageQueue::Clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  std::deque<std::unique_ptr<Message>> cleared;
  cleared.swap(list_);
  return cleared;
}

int MessageQueue::Count() {
  std::lock_guard<std::mutex> hold(mutex_);
  return static_cast<int>(list_.size());
}

bool MessageQueue::IsEmpty() { return Count() == 0; }

// ---- WaitCounter

void WaitCounter::Add(unsigned timeoutMs) {
  std::lock_guard<std::mutex> hold(mutex_);
  ++count_;
  timeoutMs_ = std::max(timeoutMs_, timeoutMs);
}

void WaitCounter::Release() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (count_ > 0) --count_;
  if (count_ == 0) condition_.notify_all();
}

bool WaitCounter::WaitAll() {
  std::unique_lock<std::mutex> hold(mutex_);
  while (count_ > 0) {
    if (timeoutMs_ == 0) {
      condition_.wait(hold);
    } else if (condition_.wait_for(hold, std::chrono::milliseconds(timeoutMs_)) ==
               std::cv_status::timeout) {
      break;
    }
  }
  return count_ == 0;
}

bool WaitCounter::IsWaiting() {
  std::lock_guard<std::mutex> hold(mutex_);
  return count_ > 0;
}

// ---- SyncState

void SyncState::SetState(int state) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    state_ = state;
  }
  condition_.notify_all();
}

int SyncState::GetState() {
  std::lock_guard<std::mutex> hold(mutex_);
  return state_;
}

bool SyncState::IsState(int state) { return GetState() == state; }

bool SyncState::WaitUntilState(int state, int timeoutMs) {
  std::unique_lock<std::mutex> hold(mutex_);
  while (state_ != state) {
    if (condition_.wait_for(hold, std::chrono::milliseconds(timeoutMs)) ==
        std::cv_status::timeout) {
      std::printf("Sync timeout %lu \n", static_cast<unsigned long>(timeoutMs));
      std::fflush(stdout);
      break;
    }
  }
  return state_ == state;
}

// ---- ZulThread

namespace {

// The toolkit's priority scale: 0 to 100, 50 the default.
constexpr unsigned kPriorityScale = 100;
// The nice values the scale spans on Linux: the least favoured at 0, the most at 100.
constexpr int kNiceAtLowest = 20;
constexpr int kNiceSpan = 40;

}  // namespace

const int kTerminatingSignals[3] = {SIGTERM, SIGINT, SIGHUP};

void BlockTerminatingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kTerminatingSignals) sigaddset(&set, signal);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int NiceValueForPriority(unsigned priority) {
  const int scaled = static_cast<int>(std::min(priority, kPriorityScale));
  return kNiceAtLowest - kNiceSpan * scaled / static_cast<int>(kPriorityScale);
}

namespace {

// Asks the scheduler for the priority of the calling thread, as the toolkit does on Linux: under
// the time-sharing policies, where a thread has no static priority to raise, the scale becomes
// the thread's nice value (0 -> 20, 50 -> 0, 100 -> -20); under a real-time policy it is mapped
// onto that policy's priority range. A raised priority needs a privilege; a refusal is no error.
void RequestPriority(unsigned priority) {
  if (priority == kDefaultThreadPriority) return;
  const int scaled = static_cast<int>(std::min(priority, kPriorityScale));
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return;
  if (policy == SCHED_OTHER || policy == SCHED_BATCH || policy == SCHED_IDLE) {
    // On Linux the nice value of "process" 0 is the calling thread's own.
    setpriority(PRIO_PROCESS, 0, NiceValueForPriority(static_cast<unsigned>(scaled)));
    return;
  }
  const int low = sched_get_priority_min(policy);
  const int high = sched_get_priority_max(policy);
  if (low < 0 || high < low) return;
  param.sched_priority = low + (high - low) * scaled / static_cast<int>(kPriorityScale);
  pthread_setschedparam(pthread_self(), policy, &param);
}

}  // namespace

ZulThread::ZulThread(const wxString& name, int initialState)
    : name_(name), wantedState_(initialState), syncState_(initialState) {
  std::lock_guard<std::recursive_mutex> hold(ThreadListMutex());
  ThreadList().push_back(this);
}

ZulThread::~ZulThread() {
  if (thread_.joinable()) {
    StopRunning();
    queue_.Post(new Message(MSG_QUIT));
    Join();
  }
  std::lock_guard<std::recursive_mutex> hold(ThreadListMutex());
  auto& list = ThreadList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

wxString ZulThread::GetStatusText() { return "*NOT IMPLEMENTED*"; }

std::unique_ptr<Message> ZulThread::GetMessage(unsigned timeoutMs) {
  Message* taken = nullptr;
  if (!queue_.Get(&taken, timeoutMs)) return nullptr;
  std::unique_ptr<Message> message(taken);
  if (message->type == MSG_QUIT) {
    running_ = false;
    return nullptr;
  }
  return message;
}

bool ZulThread::Launch(unsigned priority) {
  try {
    thread_ = std::thread(&ZulThread::Entry, this, priority);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void ZulThread::Join() {
  std::lock_guard<std::mutex> hold(joinMutex_);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void ZulThread::Entry(unsigned priority) {
  BlockTerminatingSignals();
  linuxThreadId_ = static_cast<int>(syscall(SYS_gettid));
  // The system's tools (top -H, /proc/<pid>/task/*/comm) then show which thread is which;
  // the kernel keeps 15 bytes of a name.
  const std::string osName = std::string(name_.utf8_str()).substr(0, kOsThreadNameBytes);
  pthread_setname_np(pthread_self(), osName.c_str());
  RequestPriority(priority);
  WaitCounter& exitWait = GetThreadExitWait();
  exitWait.Add(kThreadExitTimeoutMs);
  try {
    Run();
  } catch (...) {
    std::fprintf(stderr, "Exception: %s:%d\n", kThreadModule, kThreadGuardLine);
    std::fprintf(stderr, "Exception in %s\n", static_cast<const char*>(name_.utf8_str()));
  }
  exitWait.Release();
  OnExit();
  ended_ = true;
}

// ---- posting

void PostToThread(ZulThread* thread, Message* message) { thread->Post(message); }

namespace {
void PostCopies(const ZulThread* skip, int type, int arg, double value) {
  std::lock_guard<std::recursive_mutex> hold(ThreadListMutex());
  for (ZulThread* thread : ThreadList())
    if (thread != skip) thread->Post(new Message(type, arg, value));
}
}  // namespace

void Message::Broadcast() const { PostCopies(nullptr, type, arg, value); }

void BroadcastExcept(ZulThread* sender, const Message& message) {
  PostCopies(sender, message.type, message.arg, message.value);
}

bool QuitAllThreads() {
  PostCopies(nullptr, MSG_QUIT, 0, 0);
  return GetThreadExitWait().WaitAll();
}
