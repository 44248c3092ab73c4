// An element receiver that passes the elements of a long list on to another
// receiver running on a thread of its own, so that decoding the next
// elements and handling the earlier ones overlap.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "graph/publicclient/client.h"

namespace calmora::graph::publicclient {

template <typename E>
class ElementRelay final : public ElementReceiver<E> {
 public:
  // The first `direct` elements go to `inner` at once, on the caller's
  // thread: a short list is not worth a thread.
  explicit ElementRelay(ElementReceiver<E>& inner, std::size_t direct = 512)
      : inner_(inner), direct_(direct) {}
  ElementRelay(const ElementRelay&) = delete;
  ElementRelay& operator=(const ElementRelay&) = delete;

  // Drops whatever has not been handled yet.
  ~ElementRelay() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mu_);
      abandoned_ = closed_ = true;
    }
    consumer_cv_.notify_one();
    thread_.join();
  }

  Status Begin() override {
    if (!thread_.joinable()) return Direct(inner_.Begin());
    // After the elements already taken, which it makes void.
    if (filling_ && filling_->used > 0) Hand();
    Queue().begin = true;
    return Check();
  }

  // Takes the element over by swapping it with a record handled earlier,
  // which the caller resets anyway before it decodes the next element.
  Status Element(E& element) override {
    if (!thread_.joinable()) {
      if (handled_ < direct_) {
        ++handled_;
        return Direct(inner_.Element(element));
      }
      if (!Start()) {
        direct_ = static_cast<std::size_t>(-1);
        return Direct(inner_.Element(element));
      }
    }
    Batch& b = Queue();
    if (b.used == b.elements.size()) b.elements.emplace_back();
    std::swap(b.elements[b.used++], element);
    if (b.used == kBatch) Hand();
    return Check();
  }

  // Waits until `inner` has handled everything and returns its first
  // error. An exception that escaped `inner` is thrown again here.
  Status Finish() {
    if (!thread_.joinable()) return error_ ? Fail(*error_) : Ok();
    if (filling_ && (filling_->begin || filling_->used > 0)) Hand();
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    consumer_cv_.notify_one();
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
    if (error_) return Fail(*error_);
    return Ok();
  }

 private:
  static constexpr std::size_t kBatch = 64;
  static constexpr std::size_t kMaxQueued = 16;

  // A run of elements, after a new beginning of the list if `begin`.
  struct Batch {
    bool begin = false;
    std::size_t used = 0;
    std::vector<E> elements;
  };

  // Keeps the first error of a call made on the caller's thread.
  Status Direct(Status st) {
    if (!st && !error_) error_ = st.error();
    return st;
  }

  bool Start() {
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // The batch being filled.
  Batch& Queue() {
    if (!filling_) {
      std::lock_guard lock(mu_);
      if (spare_.empty()) {
        filling_.emplace();
      } else {
        filling_.emplace(std::move(spare_.back()));
        spare_.pop_back();
        filling_->begin = false;
        filling_->used = 0;
      }
    }
    return *filling_;
  }

  // The first error of `inner`, or of its thread.
  Status Check() {
    if (!stopped_flag_.load(std::memory_order_acquire)) return Ok();
    std::lock_guard lock(mu_);
    if (error_) return Fail(*error_);
    if (failure_) return Fail("stopped by an earlier failure");
    return Ok();
  }

  bool Hand() {
    std::unique_lock lock(mu_);
    producer_cv_.wait(lock, [&] { return queue_.size() < kMaxQueued || stopped_; });
    if (stopped_) {
      filling_.reset();
      return false;
    }
    queue_.push_back(std::move(*filling_));
    filling_.reset();
    lock.unlock();
    consumer_cv_.notify_one();
    return true;
  }

  void Loop() {
    try {
      for (;;) {
        Batch b;
        {
          std::unique_lock lock(mu_);
          consumer_cv_.wait(lock, [&] { return !queue_.empty() || closed_; });
          if (abandoned_ || queue_.empty()) return;
          b = std::move(queue_.front());
          queue_.pop_front();
        }
        producer_cv_.notify_one();
        Status st = b.begin ? inner_.Begin() : Status();
        for (std::size_t i = 0; st && i < b.used; ++i) st = inner_.Element(b.elements[i]);
        std::lock_guard lock(mu_);
        spare_.push_back(std::move(b));
        if (!st) {
          error_ = st.error();
          Stop();
          return;
        }
      }
    } catch (...) {
      std::lock_guard lock(mu_);
      failure_ = std::current_exception();
      Stop();
    }
  }

  // Called with mu_ held.
  void Stop() {
    stopped_ = true;
    stopped_flag_.store(true, std::memory_order_release);
    producer_cv_.notify_one();
  }

  ElementReceiver<E>& inner_;
  std::size_t direct_;
  std::size_t handled_ = 0;
  std::optional<Batch> filling_;  // the caller's side only

  std::mutex mu_;
  std::condition_variable producer_cv_, consumer_cv_;
  std::deque<Batch> queue_;
  std::vector<Batch> spare_;  // handled batches, their records kept for reuse
  bool closed_ = false;       // nothing more will be queued
  bool abandoned_ = false;    // nor handled
  bool stopped_ = false;      // inner failed: nothing more is taken
  std::atomic<bool> stopped_flag_{false};  // the same, read without the lock
  std::optional<Error> error_;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace calmora::graph::publicclient
