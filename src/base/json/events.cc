/*
 * Writes parser events straight into their target by keeping a stack of frames, one for each open
 * container until the value diverts. A key or a list frame picks the slot (next_ops_, next_out_,
 * next_from_), and the string, scalar or container that follows goes through that slot's ValueOps,
 * whose open pushes the next frame. Records share hits_ as a second stack of member bits, while
 * given_ outlives Start. Start comes before the events, and begins and ends must balance, since
 * depth_ alone tells when the value is complete.
 */
#include "base/json/events.h"

#include <algorithm>

#include "base/json/codec.h"
#include "base/json/reader.h"

namespace calmora::json {

namespace {
// Records whose given members are kept (see given_); one read over any
// other record sets back every member it lacks.
constexpr std::size_t kMaxGiven = 16;
}  // namespace

EventDecoder::EventDecoder() : arena_(arena_buffer_, sizeof arena_buffer_) {}

void EventDecoder::Start(const ValueOps* ops, void* out, const void* from) {
  // Entries of given_ are keyed by address, so they hold only while the same object is decoded
  // into again.
  if (out != started_out_) given_.clear();
  started_out_ = out;
  frames_.clear();
  hits_.clear();
  depth_ = 0;
  started_ = true;
  finished_ = false;
  diverted_ = false;
  next_ops_ = ops;
  next_out_ = out;
  next_from_ = from;
  key_.clear();
  pieces_.clear();
  in_string_ = false;
  gather_ops_ = nullptr;
}

// Leaves depth_ alone: later begins and ends still count, so done() turns true at the value's real
// end.
void EventDecoder::Divert() {
  diverted_ = true;
  given_.clear();  // the value is made again some other way
  frames_.clear();
  hits_.clear();
  gather_ops_ = nullptr;
  next_ops_ = nullptr;
  key_.clear();
  pieces_.clear();
  in_string_ = false;
}

void EventDecoder::Finished() {
  if (depth_ == 0) finished_ = true;
}

boost::json::storage_ptr EventDecoder::Arena() { return boost::json::storage_ptr(&arena_); }

// For a list this appends an element, so it must run once per value: a second call would leave an
// extra element behind.
void EventDecoder::Next() {
  if (frames_.empty()) return;  // the value of Start
  Frame& f = frames_.back();
  switch (f.kind) {
    case FrameKind::kList:
      next_ops_ = static_cast<const ValueOps*>(f.desc);
      next_out_ = f.append(f.target);
      next_from_ = nullptr;  // a new element
      break;
    case FrameKind::kSkip:
      next_ops_ = nullptr;
      break;
    default:
      break;  // a record's or a map's key chose the slot
  }
}

void EventDecoder::Open(bool object) {
  ++depth_;
  if (diverted_) return;
  if (!frames_.empty()) {
    const FrameKind top = frames_.back().kind;
    if (top == FrameKind::kGather || top == FrameKind::kSkip) {
      // Nested containers get a frame of the same kind, so that End has one to pop for each.
      frames_.emplace_back(top, nullptr, nullptr);
      return;
    }
  }
  Next();
  if (next_ops_ == nullptr) {
    frames_.emplace_back(FrameKind::kSkip, nullptr, nullptr);
    return;
  }
  next_ops_->open(*this, object, next_out_, next_from_);
}

void EventDecoder::PushRecord(const detail::RecordTable* table, void* record, const void* from) {
  // Nested records stack their words: if the outer table has two, its bits take words 0 and 1 and
  // an inner record starts at word 2.
  const std::size_t hits_at = hits_.size();
  hits_.resize(hits_at + table->words(), 0);
  Frame& f = frames_.emplace_back(FrameKind::kRecord, table, record);
  // Kept as an index because a nested record's resize may move the storage of hits_.
  f.hits_at = hits_at;
  f.from = from;
}

void EventDecoder::EndRecord(const Frame& f) {
  auto g = std::find_if(given_.begin(), given_.end(),
                        [&](const Given& g) { return g.target == f.target; });
  if (f.from == nullptr) {
    // Decoded as made, it lacks nothing; a record made where an earlier one
    // was is not that one.
    if (g != given_.end()) given_.erase(g);
    return;
  }
  const auto* table = static_cast<const detail::RecordTable*>(f.desc);
  // A record of no members has no words: its place may be the end of hits_.
  const std::uint64_t* hits = hits_.data() + f.hits_at;
  // With the previous hits, only members given last time and absent now are set back: after {a,
  // b}, an object with just a restores b alone.
  if (g != given_.end() && g->from == f.from && g->hits.size() == table->words()) {
    table->Restore(f.target, f.from, hits, g->hits.data());
  } else {
    table->Restore(f.target, f.from, hits, nullptr);
    if (g == given_.end()) {
      // With no room to remember it, the record gets the full restore each time, which costs more
      // but gives the same result.
      if (given_.size() == kMaxGiven) return;
      g = given_.insert(given_.end(), Given{f.target, f.from, {}});
    }
    g->from = f.from;
  }
  g->hits.assign(hits, hits + table->words());
}

void EventDecoder::PushList(const ValueOps* element, void* (*append)(void*), void* list) {
  frames_.emplace_back(FrameKind::kList, element, list).append = append;
}

void EventDecoder::PushMap(const ValueOps* element, MapInsert insert, void* map) {
  frames_.emplace_back(FrameKind::kMap, element, map).insert = insert;
}

void EventDecoder::Gather(const ValueOps* ops, void* out, const void* from) {
  // ValueOps::gathered takes no `from`, so the starting value has to be in place beforehand.
  if (from != nullptr) ops->assign(out, from);
  // Taken before the frame is pushed: with two frames open the base is 2, and the End that pops
  // back to 2 completes the tree.
  gather_base_ = frames_.size();
  gather_ops_ = ops;
  gather_out_ = out;
  // Reuses the memory of the previous tree, which End has destroyed by then.
  arena_.release();
  stack_.reset(Arena());
  frames_.emplace_back(FrameKind::kGather, nullptr, nullptr);
}

void EventDecoder::End(bool object, std::size_t n) {
  --depth_;
  if (!diverted_) {
    // A copy, since the pop destroys the frame while its fields are still needed.
    const Frame f = frames_.back();
    frames_.pop_back();
    if (f.kind == FrameKind::kRecord) {
      // Must precede the resize, which drops the words that EndRecord reads and saves.
      EndRecord(f);
      hits_.resize(f.hits_at);
    } else if (f.kind == FrameKind::kGather) {
      if (object) {
        // Takes the top n key and value pairs off the stack: {"a":[1,2]} pushes the key, 1 and 2,
        // then push_array(2), then push_object(1).
        stack_.push_object(n);
      } else {
        stack_.push_array(n);
      }
      if (frames_.size() == gather_base_) {
        const boost::json::value v = stack_.release();
        const ValueOps* ops = gather_ops_;
        gather_ops_ = nullptr;
        if (!ops->gathered(v, gather_out_)) Divert();
      }
    }
  }
  Finished();
}

void EventDecoder::KeyPiece(std::string_view s) {
  if (diverted_ || frames_.back().kind == FrameKind::kSkip) return;
  key_.append(s);
}

void EventDecoder::Key(std::string_view s) {
  if (diverted_) return;
  Frame& f = frames_.back();
  // Nearly every key is a member of a record, whole: the rest is out of line.
  if (f.kind == FrameKind::kRecord && key_.empty()) {
    MemberKey(f, s);
  } else {
    OtherKey(f, s);
  }
}

void EventDecoder::OtherKey(Frame& f, std::string_view s) {
  if (f.kind == FrameKind::kSkip) return;
  std::string_view key = s;
  if (!key_.empty()) {
    key_.append(s);
    // A view into key_, which therefore stays filled until the key has been used.
    key = key_;
  }
  switch (f.kind) {
    case FrameKind::kGather:
      stack_.push_key(key);
      break;
    case FrameKind::kRecord:
      MemberKey(f, key);
      break;
    case FrameKind::kMap: {
      bool fresh = false;
      void* value = f.insert(f.target, key, fresh);
      if (!fresh) {
        Divert();
        return;
      }
      next_ops_ = static_cast<const ValueOps*>(f.desc);
      next_out_ = value;
      next_from_ = nullptr;  // a new entry
      break;
    }
    default:
      break;
  }
  key_.clear();
}

void EventDecoder::MemberKey(Frame& f, std::string_view key) {
  const auto* table = static_cast<const detail::RecordTable*>(f.desc);
  const detail::FieldEntry* field = table->Find(key, f.hint);
  if (field == nullptr) {
    // An unknown member is not an error: its value is skipped, with whatever it contains.
    next_ops_ = nullptr;
    return;
  }
  // A member given twice: a parsed tree would keep the last value of an
  // equal name only, in the first one's place.
  const std::size_t i = f.hint - 1;  // Find leaves the hint after the member
  // Member 70 is bit 6 of the record's second word (70 / 64 = 1, 70 % 64 = 6).
  std::uint64_t& word = hits_[f.hits_at + i / 64];
  const std::uint64_t bit = std::uint64_t{1} << (i % 64);
  if (word & bit) {
    Divert();
    return;
  }
  word |= bit;
  next_ops_ = field->events;
  next_out_ = static_cast<char*>(f.target) + field->offset;
  // Null must stay null: with an offset added it would pass for a real starting value.
  next_from_ = f.from == nullptr ? nullptr : static_cast<const char*>(f.from) + field->offset;
}

void EventDecoder::StringPiece(std::string_view s) {
  if (diverted_) return;
  const bool gather = !frames_.empty() && frames_.back().kind == FrameKind::kGather;
  if (!in_string_) {
    in_string_ = true;
    // The slot is chosen at the first piece; in_string_ then keeps String from choosing another.
    if (!gather) Next();
  }
  if (gather || next_ops_ != nullptr) pieces_.append(s);
}

void EventDecoder::String(std::string_view s) {
  if (diverted_) return;
  const bool gather = !frames_.empty() && frames_.back().kind == FrameKind::kGather;
  const bool begun = in_string_;
  in_string_ = false;
  if (!begun && !gather) Next();
  std::string_view text = s;
  // A string that came whole is passed on as the parser's own view, without a copy.
  if (!pieces_.empty()) {
    pieces_.append(s);
    text = pieces_;
  }
  if (gather) {
    stack_.push_string(text);
  } else if (next_ops_ != nullptr && !next_ops_->string(text, next_out_, next_from_)) {
    Divert();
  }
  // Comes last because text may be a view into pieces_.
  ClearKeptText(pieces_);
  Finished();
}

void EventDecoder::Scalar(const boost::json::value& v) {
  if (diverted_) return;
  if (!frames_.empty() && frames_.back().kind == FrameKind::kGather) {
    switch (v.kind()) {
      case boost::json::kind::bool_:
        stack_.push_bool(v.get_bool());
        break;
      case boost::json::kind::int64:
        stack_.push_int64(v.get_int64());
        break;
      case boost::json::kind::uint64:
        stack_.push_uint64(v.get_uint64());
        break;
      case boost::json::kind::double_:
        stack_.push_double(v.get_double());
        break;
      default:
        stack_.push_null();
        break;
    }
    // No call to Finished is needed, as a gathered container is still open and depth_ is at least
    // 1.
    return;
  }
  Next();
  if (next_ops_ != nullptr && !next_ops_->scalar(v, next_out_, next_from_)) Divert();
  Finished();
}

namespace detail {

const boost::json::value& StringValue(std::string_view s) {
  thread_local boost::json::value value(boost::json::string_kind);
  boost::json::string& text = value.get_string();
  // A rare long string should not stay held for the rest of the run.
  if (text.capacity() > (std::size_t{64} << 10) && s.size() <= (std::size_t{64} << 10)) {
    // Assigning a new string frees the old room, but only when the new text fits in 64 KiB: after
    // 200 KiB, a 10-byte text releases it and a 100 KiB one reuses it.
    text = boost::json::string();
  }
  text.assign(s.data(), s.size());
  return value;
}

}  // namespace detail

}  // namespace calmora::json
