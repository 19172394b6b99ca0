// A listed thread that is never started: broadcasts wait in its queue for the test to read.
// For the tests of the layers that have the message threads.
#pragma once

#include <vector>

#include "core/zul_thread.h"

class QueueOnlyThread : public ZulThread {
 public:
  struct Queued {
    int type;
    int arg;
  };

  QueueOnlyThread() : ZulThread("queue only", 0) {}
  bool Run() override { return true; }

  // The queued messages in arrival order; the queue is empty afterwards.
  std::vector<Queued> Take() {
    std::vector<Queued> queued;
    while (std::unique_ptr<Message> message = GetMessage(0))
      queued.push_back({message->type, message->arg});
    return queued;
  }
  std::vector<int> Types() {
    std::vector<int> types;
    for (const Queued& message : Take()) types.push_back(message.type);
    return types;
  }
};
