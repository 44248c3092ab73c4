// Parsing an answer on a second thread while the first goes on receiving
// it (ParseAhead), for answers large enough that reading the socket and
// parsing each cost about as much as the other.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "graph/publicclient/answer.h"

namespace calmora::graph::publicclient {

// Once an answer has grown past this, the rest of it is parsed on a second
// thread while this one goes on receiving: on a large answer reading the
// socket and parsing (with whatever the sink makes of each element) cost
// about as much as each other, and small answers are not worth a thread.
inline constexpr std::size_t kParseAheadAfter = std::size_t{1} << 20;
// The pieces go over in blocks of this size, at most kParseAheadBlocks
// waiting at a time, so the receiving side stays at most that far ahead.
inline constexpr std::size_t kParseAheadBlock = std::size_t{256} << 10;
inline constexpr std::size_t kParseAheadBlocks = 8;

// Feeds an AnswerParser from its own thread. Everything the parser and its
// sink touch belongs to that thread from Start() until Finish() or the
// destructor returns.
class ParseAhead {
 public:
  explicit ParseAhead(AnswerParser& parser) : parser_(parser) {}
  ParseAhead(const ParseAhead&) = delete;
  ParseAhead& operator=(const ParseAhead&) = delete;

  // Gives up on the rest: the parser sees nothing more.
  ~ParseAhead() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mu_);
      abandoned_ = true;
      closed_ = true;
    }
    consumer_cv_.notify_one();
    thread_.join();
  }

  // False when no thread can be had; the caller then parses as before.
  bool Start() {
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // Queues a copy of `chunk`. False once the parser wants nothing more.
  bool Push(std::string_view chunk) {
    while (!chunk.empty()) {
      if (block_.capacity() < kParseAheadBlock) block_.reserve(kParseAheadBlock);
      const std::size_t n = std::min(chunk.size(), kParseAheadBlock - block_.size());
      block_.append(chunk.data(), n);
      chunk.remove_prefix(n);
      if (block_.size() == kParseAheadBlock && !Hand()) return false;
    }
    std::lock_guard lock(mu_);
    return !stopped_;
  }

  // Hands over what is left and waits until it has been parsed. An
  // exception that escaped the parser is thrown again here.
  void Finish() {
    if (!block_.empty()) Hand();
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    consumer_cv_.notify_one();
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  bool Hand() {
    std::unique_lock lock(mu_);
    producer_cv_.wait(lock, [&] { return queue_.size() < kParseAheadBlocks || stopped_; });
    if (stopped_) {
      block_.clear();
      return false;
    }
    queue_.push_back(std::move(block_));
    if (spare_.empty()) {
      block_ = std::string();
    } else {
      block_ = std::move(spare_.back());
      spare_.pop_back();
    }
    block_.clear();
    lock.unlock();
    consumer_cv_.notify_one();
    return true;
  }

  void Loop() {
    try {
      for (;;) {
        std::string block;
        {
          std::unique_lock lock(mu_);
          consumer_cv_.wait(lock, [&] { return !queue_.empty() || closed_; });
          if (abandoned_ || queue_.empty()) return;
          block = std::move(queue_.front());
          queue_.pop_front();
        }
        producer_cv_.notify_one();
        const bool more = parser_.Feed(block);
        std::lock_guard lock(mu_);
        spare_.push_back(std::move(block));
        if (!more) {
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
    producer_cv_.notify_one();
  }

  AnswerParser& parser_;
  std::string block_;  // being filled by the receiving side
  std::mutex mu_;
  std::condition_variable producer_cv_, consumer_cv_;
  std::deque<std::string> queue_;
  std::vector<std::string> spare_;  // parsed blocks, kept for reuse
  bool closed_ = false;     // nothing more will be queued
  bool abandoned_ = false;  // nor parsed
  bool stopped_ = false;    // the parser wants no more
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace calmora::graph::publicclient
