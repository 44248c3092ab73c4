// The build's test of its thread-safety rule (cmake/ThreadSafetyCheck.cmake)
// compiles this file twice: as it is, where the guarded member is read under
// its mutex, and with CALMORA_UNGUARDED, where it is not and the build must
// refuse it.
#include "base/thread_annotations.h"

namespace {

class Counter {
 public:
  int Get() {
#ifndef CALMORA_UNGUARDED
    calmora::MutexLock lock(mu_);
#endif
    return n_;
  }

 private:
  calmora::Mutex mu_;
  int n_ GUARDED_BY(mu_) = 0;
};

}  // namespace

int main() { return Counter().Get(); }
