// A request context: carries cancellation and an optional deadline down the
// call chain of one operation. Contexts are cheap to copy; copies share the
// cancellation state.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"

namespace calmora {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // A context that is never cancelled and has no deadline.
  static Context Background() { return Context(); }

  // A child that is cancelled with this one, or on its own by Cancel().
  Context WithCancel() const {
    Context child(*this);
    child.flags_.push_back(std::make_shared<std::atomic<bool>>(false));
    return child;
  }

  // A child whose deadline is the earlier of this one's and `deadline`.
  Context WithDeadline(Clock::time_point deadline) const {
    Context child = WithCancel();
    if (!child.deadline_ || deadline < *child.deadline_) child.deadline_ = deadline;
    return child;
  }

  // Cancels this context and its children; a background context ignores it.
  void Cancel() const {
    if (!flags_.empty()) flags_.back()->store(true);
  }

  // nullopt while the context is live; otherwise "context canceled" or
  // "context deadline exceeded".
  std::optional<Error> Err() const {
    for (const auto& f : flags_) {
      if (f->load()) return Canceled();
    }
    if (deadline_ && Clock::now() >= *deadline_) return DeadlineExceeded();
    return std::nullopt;
  }

  const std::optional<Clock::time_point>& deadline() const { return deadline_; }

  static const Error& Canceled() {
    static const Error e = Error::Sentinel("context canceled");
    return e;
  }
  static const Error& DeadlineExceeded() {
    static const Error e = Error::Sentinel("context deadline exceeded");
    return e;
  }

 private:
  Context() = default;

  std::vector<std::shared_ptr<std::atomic<bool>>> flags_;
  std::optional<Clock::time_point> deadline_;
};

}  // namespace calmora
