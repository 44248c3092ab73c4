// Parsing an answer on a second thread while the first goes on receiving
// it (ParseAhead), for answers large enough that reading the socket and
// parsing each cost about as much as the other. The design, the threads and
// what each owns are described in README.md beside this file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json/buffer.h"
#include "base/own_thread.h"
#include "base/thread_annotations.h"
#include "graph/publicclient/answer.h"

namespace calmora::graph::publicclient {

// Once an answer has grown past this (or announces at least this much),
// the rest of it is parsed on a second thread: small answers are not worth
// a thread.
inline constexpr std::size_t kParseAheadAfter = std::size_t{1} << 20;

// How the answer is carried between the threads.
struct ParseAheadLimits {
  // The answer goes over in blocks of this size: every block comes from one
  // pool, so their pages are cleared once and then reused.
  std::size_t block = std::size_t{256} << 10;
  // At most this much waits to be parsed, parts included: the receiving
  // thread stays at most that far ahead and the memory stays bounded.
  std::size_t bound = std::size_t{3} << 20;
  // Receiving is much faster than parsing, so the receiving thread would
  // mostly wait. When the sink takes parts (DataSink::Part), the receiving
  // thread decodes a part itself whenever the parsing thread has at least
  // this much to read: more than the receiving thread decodes meanwhile.
  std::size_t part_after = std::size_t{3} << 19;
  // A part ends at the first element that begins past this much...
  std::size_t part = std::size_t{512} << 10;
  // ...and one that finds no end within this much is handed over to be
  // read as any text.
  std::size_t part_max = std::size_t{2} << 20;
};

// Feeds an AnswerParser from its own thread. The parser and everything its
// sink does outside Part() belong to that thread from Start() until Finish()
// or the destructor returns; a part and its blocks belong to the receiving
// thread until queued, then to the parsing thread. Nothing here throws: an
// allocation that fails on either thread stops the parsing, and Finish()
// returns it as an error.
class ParseAhead {
 public:
  explicit ParseAhead(AnswerParser& parser, DataSink& sink, ParseAheadLimits limits = {})
      : parser_(parser), sink_(sink), limits_(limits) {}
  ParseAhead(const ParseAhead&) = delete;
  ParseAhead& operator=(const ParseAhead&) = delete;

  // Gives up on the rest: the parser sees nothing more.
  ~ParseAhead() { GiveUp(); }

  // False when no thread can be had (nor the memory to start one); the
  // caller then parses as before.
  bool Start() {
    try {
      return StartThread(thread_, [this] { Loop(); });
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  // Queues a copy of `chunk`. False once the parser wants nothing more, or
  // nothing more can be queued.
  bool Push(std::string_view chunk) {
    try {
      while (!chunk.empty()) {
        Reserve(block_);
        const std::size_t n = std::min(chunk.size(), limits_.block - block_.size());
        block_.append(chunk.data(), n);
        chunk.remove_prefix(n);
        if (part_ != nullptr && !Advance()) return false;
        if (block_.size() < limits_.block) continue;
        if (part_ != nullptr) {
          if (!NextPartBlock()) return false;
        } else if (!StartPart() && !Hand()) {
          return false;
        }
      }
    } catch (const std::exception& e) {
      Failed(e);
      return false;
    }
    MutexLock lock(mu_);
    return !stopped_;
  }

  // Hands over what is left and waits until it has been parsed. An error
  // when either thread failed to go on (an allocation failed); the parser's
  // own errors are its to tell.
  Status Finish() {
    // A part still open holds the list's end, or no place to end it was
    // found: it is the parsing thread's to read.
    try {
      if (part_ != nullptr) {
        Abandon();
      } else if (!block_.empty()) {
        Hand();
      }
    } catch (const std::exception& e) {
      Failed(e);
    }
    {
      MutexLock lock(mu_);
      closed_ = true;
    }
    queued_cv_.Signal();
    thread_.join();
    MutexLock lock(mu_);
    if (failure_) return Fail(*failure_);
    return Ok();
  }

 private:
  // The destructor's work, in a function of its own: the thread-safety
  // analysis checks no destructor.
  void GiveUp() {
    if (!thread_.joinable()) return;
    {
      MutexLock lock(mu_);
      abandoned_ = closed_ = true;
    }
    queued_cv_.SignalAll();
    thread_.join();
  }

  // Blocks in the order they came; `part`, when set, holds them decoded.
  struct Entry {
    std::vector<std::string> blocks;
    std::unique_ptr<DataSink> part;
    std::size_t size = 0;  // bytes in the blocks
  };

  // Gives `text` the room of a block, from the pool when it has one. New
  // room is made present in one call: filling it would take a page fault
  // per page, dear on virtual machines.
  void Reserve(std::string& text) {
    if (text.capacity() >= limits_.block) return;
    {
      MutexLock lock(mu_);
      if (!pool_.empty()) {
        text = std::move(pool_.back());
        pool_.pop_back();
        text.clear();
        return;
      }
    }
    text.reserve(limits_.block);
    json::Prefault(text.data(), text.capacity());
  }

  // With a full block and enough waiting: begins a part where an element
  // begins in the block, handing over what comes before. False when no part
  // begins and the block is still to be handed over; else false only once
  // the parser wants nothing more, which `stopped_` then says.
  bool StartPart() {
    if (no_parts_) return false;
    {
      MutexLock lock(mu_);
      if (backlog_ < limits_.part_after) return false;
    }
    const std::size_t at = FindElementStart(block_, 0);
    if (at == std::string::npos) return false;
    std::unique_ptr<DataSink> part;
    try {
      part = sink_.Part();
    } catch (const std::exception&) {
      part.reset();
    }
    if (part == nullptr) {
      no_parts_ = true;
      return false;
    }
    std::string rest;
    Reserve(rest);
    rest.assign(block_, at);
    block_.resize(at);
    if (!Hand()) return true;  // stopped: Push then says so
    block_ = std::move(rest);
    part_ = std::move(part);
    part_parser_ = std::make_unique<PartParser>(*part_);
    part_size_ = fed_ = searched_ = 0;
    Advance();
    return true;
  }

  // Feeds what arrived of the part to its parser: all of it up to
  // limits_.part, then up to each element's start, and ends the part at the
  // first one where the parser stands between elements. False once the
  // parser wants nothing more.
  bool Advance() {
    if (part_size_ + fed_ < limits_.part) {
      if (!part_parser_->Feed(std::string_view(block_).substr(fed_))) return Abandon();
      fed_ = searched_ = block_.size();
      if (part_size_ + fed_ < limits_.part) return true;
    }
    for (;;) {
      const std::size_t at = FindElementStart(block_, searched_);
      if (at == std::string::npos) {
        searched_ = block_.size();
        return part_size_ + block_.size() < limits_.part_max || Abandon();
      }
      if (!part_parser_->Feed(std::string_view(block_).substr(fed_, at - fed_))) return Abandon();
      fed_ = at;
      searched_ = at + 1;
      if (part_parser_->BetweenElements()) return EndPart(at);
    }
  }

  // The part's block is full: the part goes on in a fresh one. An element
  // start cut by the boundary is not looked for; the next one is.
  bool NextPartBlock() {
    if (!part_parser_->Feed(std::string_view(block_).substr(fed_))) return Abandon();
    part_size_ += block_.size();
    part_blocks_.push_back(std::move(block_));
    block_ = std::string();
    fed_ = searched_ = 0;
    return true;
  }

  // The part is decoded up to `at` in the block: it is queued, and what
  // follows goes on in a fresh block.
  bool EndPart(std::size_t at) {
    std::string rest;
    Reserve(rest);
    rest.assign(block_, at);
    block_.resize(at);
    part_blocks_.push_back(std::move(block_));
    block_ = std::move(rest);
    part_parser_.reset();
    std::vector<std::string> blocks = std::exchange(part_blocks_, {});
    return Queue(std::move(blocks), std::move(part_));
  }

  // The part failed, runs too long, or is still open at the end: its text
  // is handed over as it is.
  bool Abandon() {
    part_parser_.reset();
    part_.reset();
    part_blocks_.push_back(std::move(block_));
    block_ = std::string();
    return Queue(std::exchange(part_blocks_, {}), nullptr);
  }

  bool Hand() {
    std::vector<std::string> blocks;
    blocks.push_back(std::move(block_));
    block_ = std::string();
    return Queue(std::move(blocks), nullptr);
  }

  bool Queue(std::vector<std::string> blocks, std::unique_ptr<DataSink> part) {
    Entry e{std::move(blocks), std::move(part)};
    for (const std::string& b : e.blocks) e.size += b.size();
    {
      MutexLock lock(mu_);
      while (queued_ >= limits_.bound && !stopped_) room_cv_.Wait(mu_);
      if (stopped_) return false;
      if (e.part == nullptr) backlog_ += e.size;
      queued_ += e.size;
      queue_.push_back(std::move(e));
    }
    queued_cv_.Signal();
    return true;
  }

  // The parsing thread.
  void Loop() {
    try {
      for (;;) {
        Entry e;
        {
          MutexLock lock(mu_);
          while (queue_.empty() && !closed_) queued_cv_.Wait(mu_);
          if (abandoned_ || queue_.empty()) return;
          e = std::move(queue_.front());
          queue_.pop_front();
          if (e.part == nullptr) backlog_ -= e.size;
          queued_ -= e.size;
        }
        room_cv_.Signal();
        bool more = true;
        if (e.part != nullptr && parser_.BetweenElements()) {
          parser_.Skip(e.size, *e.part);
        } else {
          for (const std::string& b : e.blocks) {
            if (!(more = parser_.Feed(b))) break;
          }
        }
        e.part.reset();
        MutexLock lock(mu_);
        for (std::string& b : e.blocks) {
          if (b.capacity() >= limits_.block) pool_.push_back(std::move(b));
        }
        if (!more) {
          Stop();
          return;
        }
      }
    } catch (const std::exception& e) {
      Failed(e);
    }
  }

  // An exception on either thread: what was queued is no longer the whole
  // answer, so nothing more is queued or parsed, and Finish() tells why.
  void Failed(const std::exception& e) {
    MutexLock lock(mu_);
    if (!failure_) failure_ = ErrorFrom(e);
    abandoned_ = true;
    Stop();
  }

  void Stop() REQUIRES(mu_) {
    stopped_ = true;
    room_cv_.Signal();
  }

  // Constant after construction.
  AnswerParser& parser_;  // the parsing thread's from Start() on
  DataSink& sink_;        // Part() on the receiving thread, the rest on the parsing one
  const ParseAheadLimits limits_;

  // The receiving thread's.
  std::string block_;                        // being filled: a block, or a part's last
  std::unique_ptr<DataSink> part_;           // the part being received, if any
  std::unique_ptr<PartParser> part_parser_;  // and decoded
  std::vector<std::string> part_blocks_;     // its full blocks
  std::size_t part_size_ = 0;                // and their bytes
  std::size_t fed_ = 0;                      // how much of block_ the part parser read
  std::size_t searched_ = 0;                 // where the search for its end goes on
  bool no_parts_ = false;                    // the sink takes no parts

  // Shared, guarded by mu_.
  Mutex mu_;
  CondVar room_cv_;    // queued_ fell, or stopped_
  CondVar queued_cv_;  // an entry was queued, or closed_
  std::deque<Entry> queue_ GUARDED_BY(mu_);
  std::size_t backlog_ GUARDED_BY(mu_) = 0;        // bytes queued for the parser to read
  std::size_t queued_ GUARDED_BY(mu_) = 0;         // and with the parts' blocks
  std::vector<std::string> pool_ GUARDED_BY(mu_);  // blocks read, for reuse
  bool closed_ GUARDED_BY(mu_) = false;            // nothing more will be queued
  bool abandoned_ GUARDED_BY(mu_) = false;         // nor parsed
  bool stopped_ GUARDED_BY(mu_) = false;           // the parser wants no more
  std::optional<Error> failure_ GUARDED_BY(mu_);   // why either thread could not go on

  std::thread thread_;
};

}  // namespace calmora::graph::publicclient
