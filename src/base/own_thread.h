// Starting the thread an object keeps for work beside the caller's.
#pragma once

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

}  // namespace calmora
