// Thread framework. Lock order: the thread-list mutex, then a receiving queue's mutex; a
// broadcast holds the list while it posts so that no listed thread is deleted meanwhile.
#include "core/zul_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// How long shut-down waits for the thread bodies without one of them ending.
constexpr unsigned kThreadExitTimeoutMs = 4000;
// Where a body's escaping exception is reported from, as the console line names it.
constexpr const char* kThreadModule = "zul_thread";
constexpr int kThreadGuardLine = 253;

std::recursive_mutex& ThreadListMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

std::vector<ZulThread*>& ThreadList() {
  static std::vector<ZulThread*> list;
  return list;
}

}  // namespace

WaitCounter& GetThreadExitWait() {
  static WaitCounter wait;
  return wait;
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

void MessageQueue::Clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  list_.clear();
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

ZulThread::ZulThread(const wxString& name, int initialState)
    : wxThread(wxTHREAD_DETACHED),
      name_(name),
      wantedState_(initialState),
      syncState_(initialState) {
  std::lock_guard<std::recursive_mutex> hold(ThreadListMutex());
  ThreadList().push_back(this);
}

ZulThread::~ZulThread() {
  std::lock_guard<std::recursive_mutex> hold(ThreadListMutex());
  auto& list = ThreadList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

wxString ZulThread::GetStatusText() { return "*NOT IMPLEMENTED*"; }

bool ZulThread::GetMessage(Message** out, unsigned timeoutMs) {
  if (!queue_.Get(out, timeoutMs)) return false;
  if ((*out)->type == MSG_QUIT) {
    delete *out;
    *out = nullptr;
    running_ = false;
    return false;
  }
  return true;
}

bool ZulThread::Launch(unsigned priority) {
  if (Create() != wxTHREAD_NO_ERROR) return false;
  SetPriority(priority);  // a refused priority is not an error
  return wxThread::Run() == wxTHREAD_NO_ERROR;
}

wxThread::ExitCode ZulThread::Entry() {
  linuxThreadId_ = static_cast<int>(syscall(SYS_gettid));
  WaitCounter& exitWait = GetThreadExitWait();
  exitWait.Add(kThreadExitTimeoutMs);
  long exitCode;
  try {
    exitCode = Run() ? 0 : -1;
  } catch (...) {
    std::fprintf(stderr, "Exception: %s:%d\n", kThreadModule, kThreadGuardLine);
    std::fprintf(stderr, "Exception in %s\n", static_cast<const char*>(name_.utf8_str()));
    exitCode = -1;
  }
  exitWait.Release();
  return reinterpret_cast<ExitCode>(exitCode);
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
