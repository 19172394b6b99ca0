// Waiting for a worker thread's kernel id, and for a detached worker thread to be truly gone. The
// toolkit still runs inside such a thread for a moment after its OnExit; a test process that ends
// meanwhile races the toolkit's own clean-up, so thread tests end only once the kernel thread has
// left.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

inline bool WaitKernelThreadGone(int tid, int attempts = 10000) {
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  for (int i = 0; i < attempts; ++i) {
    if (!std::filesystem::exists(task)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A running thread's kernel id once it has one, as the getter reports it; 0 when it never
// gets one.
inline int WaitThreadId(int (*get)(), int attempts = 5000) {
  for (int i = 0; i < attempts; ++i) {
    if (int id = get()) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}
