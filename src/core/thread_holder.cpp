// The thread holders and the list of stopped threads. Lock order: a holder's mutex, then the
// stopped list's; neither is held while a thread is joined or a message posted.
#include "core/thread_holder.h"

#include <utility>
#include <vector>

namespace {

std::mutex& StoppedMutex() {
  static std::mutex mutex;
  return mutex;
}

// Built on first use and never destroyed: holders at namespace scope stop their threads into
// it while the process ends, after function-local statics would already be gone.
std::vector<std::shared_ptr<ZulThread>>& StoppedThreads() {
  static auto* threads = new std::vector<std::shared_ptr<ZulThread>>();
  return *threads;
}

}  // namespace

ThreadHolderBase::~ThreadHolderBase() {
  std::shared_ptr<ZulThread> thread;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    thread = std::move(thread_);
  }
  if (!thread) return;
  thread->StopRunning();
  thread->Post(new Message(MSG_QUIT));
  thread->Join();
}

bool ThreadHolderBase::StartThread(unsigned priority,
                                   const std::function<std::unique_ptr<ZulThread>()>& make) {
  std::shared_ptr<ZulThread> created;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (HeldLocked()) return true;
    created = make();
    if (!created) return false;
    // Held before it runs: its body may already reach itself through the kind's functions.
    thread_ = created;
  }
  if (created->Launch(priority)) return true;
  std::lock_guard<std::mutex> hold(mutex_);
  if (thread_ == created) thread_.reset();
  return false;
}

void ThreadHolderBase::Stop() {
  std::shared_ptr<ZulThread> thread;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    thread = std::move(thread_);
  }
  if (!thread) return;
  thread->StopRunning();
  std::lock_guard<std::mutex> hold(StoppedMutex());
  StoppedThreads().push_back(std::move(thread));
}

void ThreadHolderBase::Post(Message* message) {
  std::unique_ptr<Message> owned(message);
  if (std::shared_ptr<ZulThread> thread = Held()) thread->Post(owned.release());
}

bool ThreadHolderBase::WaitState(int state, int timeoutMs) {
  std::shared_ptr<ZulThread> thread = Held();
  return thread && thread->WaitUntilState(state, timeoutMs);
}

int ThreadHolderBase::TaskId() const {
  std::shared_ptr<ZulThread> thread = Held();
  return thread ? thread->GetLinuxThreadId() : 0;
}

bool ThreadHolderBase::Exists() const { return Held() != nullptr; }

std::shared_ptr<ZulThread> ThreadHolderBase::Held() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return HeldLocked();
}

std::shared_ptr<ZulThread> ThreadHolderBase::HeldLocked() const {
  if (thread_ && thread_->HasEnded()) {
    std::lock_guard<std::mutex> hold(StoppedMutex());
    StoppedThreads().push_back(std::move(thread_));
    thread_.reset();
  }
  return thread_;
}

void JoinStoppedThreads() {
  std::vector<std::shared_ptr<ZulThread>> stopped;
  {
    std::lock_guard<std::mutex> hold(StoppedMutex());
    stopped.swap(StoppedThreads());
  }
  for (const std::shared_ptr<ZulThread>& thread : stopped) thread->Join();
  // Only now may thread objects go: every body has ended.
  stopped.clear();
}
