// Clang's thread-safety attributes, as macros that are empty for compilers
// without them (GCC): members marked GUARDED_BY(mu) may be touched only with
// mu held, and clang's -Wthread-safety checks every function that does.
// Mutex and MutexLock are std::mutex and std::lock_guard with the
// attributes the analysis needs; CondVar waits on a Mutex.
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define CALMORA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define CALMORA_THREAD_ANNOTATION(x)
#endif

#ifndef GUARDED_BY
#define GUARDED_BY(x) CALMORA_THREAD_ANNOTATION(guarded_by(x))
#endif
#ifndef PT_GUARDED_BY
#define PT_GUARDED_BY(x) CALMORA_THREAD_ANNOTATION(pt_guarded_by(x))
#endif
#ifndef CAPABILITY
#define CAPABILITY(x) CALMORA_THREAD_ANNOTATION(capability(x))
#endif
#ifndef SCOPED_CAPABILITY
#define SCOPED_CAPABILITY CALMORA_THREAD_ANNOTATION(scoped_lockable)
#endif
#ifndef REQUIRES
#define REQUIRES(...) CALMORA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#endif
#ifndef EXCLUDES
#define EXCLUDES(...) CALMORA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#endif
#ifndef ACQUIRE
#define ACQUIRE(...) CALMORA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#endif
#ifndef RELEASE
#define RELEASE(...) CALMORA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#endif
#ifndef ASSERT_CAPABILITY
#define ASSERT_CAPABILITY(x) CALMORA_THREAD_ANNOTATION(assert_capability(x))
#endif
#ifndef NO_THREAD_SAFETY_ANALYSIS
#define NO_THREAD_SAFETY_ANALYSIS CALMORA_THREAD_ANNOTATION(no_thread_safety_analysis)
#endif

namespace calmora {

class CAPABILITY("mutex") Mutex {
 public:
  void Lock() ACQUIRE() { mu_.lock(); }
  void Unlock() RELEASE() { mu_.unlock(); }

 private:
  friend class CondVar;
  std::mutex mu_;
};

class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mu) ACQUIRE(mu) : mu_(mu) { mu_.Lock(); }
  ~MutexLock() RELEASE() { mu_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mu_;
};

// A condition variable to wait on with a Mutex held: the mutex is let go
// while waiting and held again on return.
class CondVar {
 public:
  void Wait(Mutex& mu) REQUIRES(mu) {
    std::unique_lock lock(mu.mu_, std::adopt_lock);
    cv_.wait(lock);
    lock.release();
  }
  void Signal() { cv_.notify_one(); }
  void SignalAll() { cv_.notify_all(); }

 private:
  std::condition_variable cv_;
};

}  // namespace calmora
