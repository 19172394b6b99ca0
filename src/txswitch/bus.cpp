// The bus thread and its bus meet only through their shared link: the thread polls under the
// link's poll mutex, and the bus clears itself from the link under that mutex before it joins
// the thread and goes.
#include "txswitch/bus.h"

#include "core/message.h"

BusThread::BusThread(const wxString& name, std::shared_ptr<BusLink> link)
    : ZulThread(name, 0), link_(std::move(link)) {}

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
  thread_ = std::make_unique<BusThread>(name, link_);
}

Bus::~Bus() { StopThread(); }

int Bus::StartThread() {
  if (thread_ == nullptr || started_) return 0;
  if (!thread_->Launch(kDefaultThreadPriority)) {
    thread_.reset();
    return 0;
  }
  started_ = true;
  return 1;
}

void Bus::StopThread() {
  if (thread_ == nullptr) return;
  if (started_) {
    thread_->StopRunning();
    thread_->Post(new Message(MSG_QUIT));  // ends a poll that waits on the queue
    {
      std::lock_guard<std::mutex> hold(link_->pollMutex);
      link_->bus = nullptr;
    }
    thread_->Join();
  }
  thread_.reset();
}

Rs232Bus::Rs232Bus(const wxString& name, const std::string& device)
    : Bus(name, device), port_(device) {}
