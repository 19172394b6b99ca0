// The bus thread and its bus meet only through their shared link: the thread polls under the
// link's poll mutex, and the bus clears itself from the link under that mutex before it goes;
// the thread's object marks its own end in the link, which the bus waits for.
#include "txswitch/bus.h"

#include <chrono>
#include <cstdio>

#include "core/message.h"

namespace {
constexpr unsigned kDefaultThreadPriority = WXTHREAD_DEFAULT_PRIORITY;
}

BusThread::BusThread(const wxString& name, std::shared_ptr<BusLink> link)
    : ZulThread(name, 0), link_(std::move(link)) {}

BusThread::~BusThread() {
  std::lock_guard<std::mutex> hold(link_->endMutex);
  link_->ended = true;
  link_->endChanged.notify_all();
}

bool BusThread::Run() {
  int result = 1;
  while (IsRunning()) {
    if (TestDestroy() || result == 0) break;
    std::lock_guard<std::mutex> hold(link_->pollMutex);
    result = link_->bus != nullptr ? link_->bus->Poll() : 0;
  }
  lastResult_ = result;
  return result != 0;
}

Bus::Bus(const wxString& name, const std::string& device)
    : name_(name), device_(device), link_(std::make_shared<BusLink>()) {
  (void)pollPeriodMs_;  // kept for the bus's users; no operation reads it
  link_->bus = this;
  thread_ = new BusThread(name, link_);
}

Bus::~Bus() { StopThread(); }

int Bus::StartThread() {
  if (thread_ == nullptr || started_) return 0;
  if (!thread_->Launch(kDefaultThreadPriority)) {
    delete thread_;
    thread_ = nullptr;
    return 0;
  }
  started_ = true;
  return 1;
}

void Bus::StopThread() {
  if (thread_ == nullptr) return;
  if (!started_) {
    delete thread_;
    thread_ = nullptr;
    return;
  }
  {
    // While ended is false the thread object exists: its destructor needs this mutex.
    std::lock_guard<std::mutex> hold(link_->endMutex);
    if (!link_->ended) {
      thread_->StopRunning();
      thread_->Post(new Message(MSG_QUIT));  // ends a poll that waits on the queue
    }
  }
  {
    std::lock_guard<std::mutex> hold(link_->pollMutex);
    link_->bus = nullptr;
  }
  std::unique_lock<std::mutex> hold(link_->endMutex);
  if (!link_->endChanged.wait_for(hold, std::chrono::milliseconds(kThreadEndWaitMs),
                                  [this] { return link_->ended; })) {
    std::fprintf(stderr, "*** Bus %s: thread did not end\n",
                 static_cast<const char*>(name_.utf8_str()));
  }
  thread_ = nullptr;
}

Rs232Bus::Rs232Bus(const wxString& name, const std::string& device)
    : Bus(name, device), port_(device) {}
