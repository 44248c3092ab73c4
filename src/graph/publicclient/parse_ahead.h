// Parsing an answer on a second thread while the first goes on receiving
// it (ParseAhead), for answers large enough that reading the socket and
// parsing each cost about as much as the other.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json/buffer.h"
#include "base/own_thread.h"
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

// Receiving is much faster than parsing, so the receiving thread would
// mostly wait. When the sink can take parts of its list decoded apart
// (DataSink::Part), the receiving thread decodes parts of about kPartSize
// itself whenever the parsing thread has at least kPartAfter waiting (more
// than it decodes while the part is decoded), and the parsing thread skips
// what a part covers when it gets there: on two cores the receiving thread
// takes about a quarter of a long list between its reads. What is queued,
// parts' texts included, stays under kPartBacklog.
inline constexpr std::size_t kPartSize = std::size_t{512} << 10;
inline constexpr std::size_t kPartAfter = std::size_t{3} << 19;
inline constexpr std::size_t kPartBacklog = std::size_t{3} << 20;
// A part that finds no end within this much is handed over as it is.
inline constexpr std::size_t kPartMax = 4 * kPartSize;
// The last part: once no more of the answer is to come (by its announced
// length) than half of what the parsing thread has waiting, the receiving
// thread decodes the rest of the list as one part, which ends where the
// last element begins once the answer is whole (Finish). Else the parsing
// thread would read what was waiting at the end alone, the receiving
// thread waiting for it. Half: the receiving thread also receives, and
// the parsing thread had better not wait for the part at the very end
// (with as much as waits, the median over 100,000 clusters was 3 % slower
// than without a last part, with half 3 % faster). Not for less than this
// waiting.
inline constexpr std::size_t kLastPartAfter = std::size_t{256} << 10;
// With this much waiting the parsing thread is behind, and the receiving
// thread has time for other work (Behind).
inline constexpr std::size_t kBehind = std::size_t{1} << 20;

// Feeds an AnswerParser from its own thread. Everything the parser and its
// sink touch belongs to that thread from Start() until Finish() or the
// destructor returns; parts belong to the receiving thread until queued.
class ParseAhead {
 public:
  // `expected`: the answer's announced length, if it has one (else 0), which
  // the last part waits for.
  ParseAhead(AnswerParser& parser, DataSink& sink, std::size_t expected = 0)
      : parser_(parser), sink_(sink), expected_(expected) {}
  ParseAhead(const ParseAhead&) = delete;
  ParseAhead& operator=(const ParseAhead&) = delete;

  // Gives up on the rest: the parser sees nothing more.
  ~ParseAhead() {
    StopThread(thread_, mu_, consumer_cv_, [this] {
      abandoned_ = true;
      closed_ = true;
    });
  }

  // False when no thread can be had; the caller then parses as before.
  bool Start() {
    return StartThread(thread_, [this] { Loop(); });
  }

  // Queues a copy of `chunk`. False once the parser wants nothing more.
  bool Push(std::string_view chunk) {
    received_ += chunk.size();
    return Put(chunk);
  }

  // Whether the parsing thread had a good deal waiting at the end of the
  // last Push: work the receiving thread takes on then is work the parsing
  // thread does not wait for.
  bool Behind() const { return behind_; }

  // Hands over what is left and waits until it has been parsed. An
  // exception that escaped the parser is thrown again here.
  void Finish() {
    // The last part ends where its last element begins (that element and
    // what follows the list are the parsing thread's). Any other part still
    // open holds the list's end, or no place to end it was found: it is
    // the parsing thread's to read.
    if (part_ != nullptr && last_part_ && fed_ != 0 && part_parser_->BetweenElements()) {
      finishing_ = true;
      EndPart(fed_);
    }
    part_parser_.reset();
    part_.reset();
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
  bool Put(std::string_view chunk) {
    while (!chunk.empty()) {
      if (part_ != nullptr) {
        block_.append(chunk.data(), chunk.size());
        chunk = {};
        if (!Advance()) return false;
        continue;
      }
      Reserve(block_, kParseAheadBlock);
      const std::size_t n = std::min(chunk.size(), kParseAheadBlock - block_.size());
      block_.append(chunk.data(), n);
      chunk.remove_prefix(n);
      if (block_.size() < kParseAheadBlock) continue;
      switch (StartPart()) {
        case Started::kNo:
          if (!Hand()) return false;
          break;
        case Started::kYes:
          break;
        case Started::kStopped:
          return false;
      }
    }
    std::lock_guard lock(mu_);
    behind_ = backlog_ >= kBehind;
    return !stopped_;
  }

  struct Entry {
    std::string text;
    std::unique_ptr<DataSink> part;  // set when the text was decoded apart
  };

  enum class Started { kNo, kYes, kStopped };

  // Room for `size` bytes in `text`. New room is made present in one call:
  // filling it would take a page fault per page, dear on virtual machines.
  static void Reserve(std::string& text, std::size_t size) {
    if (text.capacity() >= size) return;
    text.reserve(size);
    json::Prefault(text.data(), text.capacity());
  }

  // With a full block and enough waiting: begins a part where an element
  // begins in the block, handing over what comes before. kNo when no part
  // begins, and the block is to be handed over as it is.
  Started StartPart() {
    if (no_parts_ || finishing_) return Started::kNo;
    bool last = false;
    {
      std::lock_guard lock(mu_);
      last = expected_ > received_ && 2 * (expected_ - received_) <= backlog_ &&
             backlog_ >= kLastPartAfter;
      if (!last && backlog_ < kPartAfter) return Started::kNo;
    }
    const std::size_t at = FindElementStart(block_, 0);
    if (at == std::string::npos) return Started::kNo;
    std::unique_ptr<DataSink> part;
    try {
      part = sink_.Part();
    } catch (const std::exception&) {
      part.reset();
    }
    if (part == nullptr) {
      no_parts_ = true;
      return Started::kNo;
    }
    std::string part_text;
    {
      std::lock_guard lock(mu_);
      if (!spare_parts_.empty()) {
        part_text = std::move(spare_parts_.back());
        spare_parts_.pop_back();
      }
    }
    // The last part holds the rest of the answer.
    const std::size_t room = 2 * kParseAheadBlock + (last ? expected_ - received_ : kPartSize);
    Reserve(part_text, room);
    part_text.assign(block_, at);
    block_.resize(at);
    if (!Hand()) return Started::kStopped;
    block_ = std::move(part_text);
    part_ = std::move(part);
    part_parser_ = std::make_unique<PartParser>(*part_);
    last_part_ = last;
    fed_ = searched_ = 0;
    return Advance() ? Started::kYes : Started::kStopped;
  }

  // Feeds what arrived of the part to its parser, and ends the part at the
  // first element's start past kPartSize where the parser stands between
  // elements. The last part is fed up to each element's start and runs on.
  // False once the parser wants nothing more.
  bool Advance() {
    if (!last_part_ && fed_ < kPartSize) {
      if (!part_parser_->Feed(std::string_view(block_).substr(fed_))) return Abandon();
      fed_ = searched_ = block_.size();
      if (fed_ < kPartSize) return true;
    }
    for (;;) {
      const std::size_t at = FindElementStart(block_, searched_);
      if (at == std::string::npos) {
        searched_ = block_.size();
        return last_part_ || block_.size() < kPartMax || Abandon();
      }
      if (!part_parser_->Feed(std::string_view(block_).substr(fed_, at - fed_))) return Abandon();
      fed_ = at;
      searched_ = at + 1;
      if (!last_part_ && part_parser_->BetweenElements()) return EndPart(at);
    }
  }

  // The part is decoded up to `at`: it is queued, and what follows goes on
  // as blocks.
  bool EndPart(std::size_t at) {
    part_parser_.reset();
    // The rest goes through a text kept for it: a fresh one each time
    // would be fresh pages each time.
    std::string rest = std::move(rest_);
    rest.assign(block_, at);
    block_.resize(at);
    Entry e{std::move(block_), std::move(part_)};
    block_ = std::string();
    const bool more = Queue(std::move(e)) && Put(rest);
    rest_ = std::move(rest);
    return more;
  }

  // The part failed, or runs too long: its text is handed over as it is.
  bool Abandon() {
    part_parser_.reset();
    part_.reset();
    return Hand();
  }

  bool Hand() {
    Entry e{std::move(block_), nullptr};
    {
      std::lock_guard lock(mu_);
      if (spare_.empty()) {
        block_ = std::string();
      } else {
        block_ = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    block_.clear();
    return Queue(std::move(e));
  }

  bool Queue(Entry e) {
    std::unique_lock lock(mu_);
    const std::size_t limit = no_parts_ ? kParseAheadBlock * kParseAheadBlocks : kPartBacklog;
    producer_cv_.wait(lock, [&] { return queued_ < limit || stopped_; });
    if (stopped_) return false;
    if (e.part == nullptr) backlog_ += e.text.size();
    queued_ += e.text.size();
    queue_.push_back(std::move(e));
    lock.unlock();
    consumer_cv_.notify_one();
    return true;
  }

  void Loop() {
    try {
      for (;;) {
        Entry e;
        {
          std::unique_lock lock(mu_);
          consumer_cv_.wait(lock, [&] { return !queue_.empty() || closed_; });
          if (abandoned_ || queue_.empty()) return;
          e = std::move(queue_.front());
          queue_.pop_front();
          if (e.part == nullptr) backlog_ -= e.text.size();
          queued_ -= e.text.size();
        }
        producer_cv_.notify_one();
        const bool more = parser_.Take(e.text, e.part.get());
        e.part.reset();
        std::lock_guard lock(mu_);
        if (e.text.capacity() == kParseAheadBlock) {
          spare_.push_back(std::move(e.text));
        } else if (e.text.capacity() >= kPartSize && e.text.capacity() < kPartMax &&
                   spare_parts_.size() < kSpareParts) {
          spare_parts_.push_back(std::move(e.text));
        }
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
  DataSink& sink_;
  std::string block_;  // being filled by the receiving side: a block or a part
  std::unique_ptr<DataSink> part_;  // the part being filled, if any
  std::unique_ptr<PartParser> part_parser_;  // and decoded
  std::size_t fed_ = 0;       // how much of the part was decoded
  std::size_t searched_ = 0;  // where the search for its end goes on
  bool last_part_ = false;    // it is the last part
  bool finishing_ = false;    // the answer is whole: no more parts
  const std::size_t expected_;  // the answer's announced length (0: none)
  std::size_t received_ = 0;  // and how much of it came
  std::string rest_;          // what followed a part, kept for reuse
  bool no_parts_ = false;           // the sink takes no parts
  bool behind_ = false;             // see Behind()
  std::mutex mu_;
  std::condition_variable producer_cv_, consumer_cv_;
  std::deque<Entry> queue_;
  std::size_t backlog_ = 0;         // bytes queued for the parser to read
  std::size_t queued_ = 0;          // and with the parts' texts
  std::vector<std::string> spare_;  // parsed blocks, kept for reuse
  std::vector<std::string> spare_parts_;  // and parts' texts
  static constexpr std::size_t kSpareParts = 4;
  bool closed_ = false;     // nothing more will be queued
  bool abandoned_ = false;  // nor parsed
  bool stopped_ = false;    // the parser wants no more
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace calmora::graph::publicclient
