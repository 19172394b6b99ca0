// Waiting for a worker thread's kernel id: the id a thread kind reports once its body has begun.
#pragma once

#include <chrono>
#include <thread>

// A running thread's kernel id once it has one, as the getter reports it; 0 when it never
// gets one.
inline int WaitThreadId(int (*get)(), int attempts = 5000) {
  for (int i = 0; i < attempts; ++i) {
    if (int id = get()) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}
