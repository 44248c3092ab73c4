// Starting and stopping the thread an object keeps for work beside the
// caller's.
#pragma once

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace calmora {

// Runs `run` on `thread`. False when no thread can be had: the caller then
// does the work itself.
template <class F>
bool StartThread(std::thread& thread, F&& run) {
  try {
    thread = std::thread(std::forward<F>(run));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// Ends a thread started by StartThread that waits on `cv`: `stop`, called
// with `mu` held, tells it to end, and it is joined. Nothing when it never
// started.
template <class F>
void StopThread(std::thread& thread, std::mutex& mu, std::condition_variable& cv, F&& stop) {
  if (!thread.joinable()) return;
  {
    std::lock_guard lock(mu);
    std::forward<F>(stop)();
  }
  cv.notify_all();
  thread.join();
}

}  // namespace calmora
