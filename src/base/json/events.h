// Decoding a value straight from the events of an incremental JSON parser
// (keys, strings, numbers, the starts and ends of objects and arrays), so
// that a long answer is never held as a parsed tree. What each type makes of
// the events comes from the record codec (codec.h): the same member lists,
// the same matching and the same value rules as decoding a parsed tree.
//
// The events of one value go to an EventDecoder in the order the parser
// reports them. A value can be decoded over an earlier one of its type,
// given the value it is to start from (Start's `from`): the result is what
// decoding into a copy of `from` gives, while the texts, lists and boxed
// records that the earlier value holds keep their storage for the new one,
// so that a long list read into one reused record does not allocate and
// free for every element. Between such values, `out` must change only
// through the decoder, or be made a copy of `from` again: every member
// that the next value lacks is set back from `from`. Where the events stop fitting the simple case,
// the decoder gives up on the value and says so (diverted()): a value that a member refuses, or one
// member given twice in an object. A parsed tree keeps only the last of two equal names, in the
// place of the first, and reports the first refused value in that order; the caller decodes such a
// value again from its text as a tree, which settles both exactly.
//
//   Start ──events──▶ decoding ──value complete──▶ done()
//                        │
//                        └─refused value, member twice─▶ diverted: events only
//                                                        counted until done()
#pragma once

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_stack.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace calmora::json {

class EventDecoder;

namespace detail {
class RecordTable;
}  // namespace detail

// How the event decoder reads one type (EventOps<T>() in codec.h). `from`,
// where given, is the value that `out` is to start from (see above); null
// when `out` holds it already.
struct ValueOps {
  // A null, boolean or number. False: the rules refuse it.
  bool (*scalar)(const boost::json::value& v, void* out, const void* from);
  // A whole string. False: the rules refuse it.
  bool (*string)(std::string_view s, void* out, const void* from);
  // An object (`object` true) or an array begins: the type tells the
  // decoder how to go on (a Push... or Gather call), or diverts it.
  void (*open)(EventDecoder& d, bool object, void* out, const void* from);
  // The value gathered as a tree (Gather) is complete. False: refused.
  bool (*gathered)(const boost::json::value& v, void* out);
  // out = from.
  void (*assign)(void* out, const void* from);
};

class EventDecoder {
 public:
  EventDecoder();
  EventDecoder(const EventDecoder&) = delete;
  EventDecoder& operator=(const EventDecoder&) = delete;

  // The next value's events decode into `out` (of the type `ops` reads),
  // starting from `from` where given (see above).
  void Start(const ValueOps* ops, void* out, const void* from = nullptr);
  // Whether the value has been complete since the last Start.
  bool done() const { return started_ && depth_ == 0 && finished_; }
  // See the header comment. `out` then holds part of the value at most.
  bool diverted() const { return diverted_; }

  // The parser's events. A key or string may come in pieces, the last one
  // through Key or String.
  void ObjectBegin() { Open(true); }
  void ArrayBegin() { Open(false); }
  void End(bool object, std::size_t n);
  void KeyPiece(std::string_view s);
  void Key(std::string_view s);
  void StringPiece(std::string_view s);
  void String(std::string_view s);
  void Scalar(const boost::json::value& v);

  // For ValueOps::open: how the container that begins is read.
  // Members of a record read over an earlier one (`from` given) that the
  // object lacks are set from `from` when it ends.
  void PushRecord(const detail::RecordTable* table, void* record, const void* from);
  // `append` adds an element to the list and returns it.
  void PushList(const ValueOps* element, void* (*append)(void* list), void* list);
  // `insert` adds the key to the map and returns its value, with `fresh`
  // false when the key was there already.
  using MapInsert = void* (*)(void* map, std::string_view key, bool& fresh);
  void PushMap(const ValueOps* element, MapInsert insert, void* map);
  // The container is gathered into a tree and handed to ops->gathered.
  void Gather(const ValueOps* ops, void* out, const void* from);
  void Divert();

 private:
  enum class FrameKind : std::uint8_t { kRecord, kList, kMap, kSkip, kGather };
  struct Frame {
    // Frames are built where they stand (emplace_back), not copied in.
    Frame(FrameKind k, const void* d, void* t) : kind(k), desc(d), target(t), append(nullptr) {}

    FrameKind kind;
    const void* desc;  // RecordTable, or the element's ValueOps
    void* target;
    const void* from = nullptr;  // record: what it starts from, if not itself
    union {
      void* (*append)(void*);
      MapInsert insert;
    };
    std::size_t hint = 0;     // record: where the next member is looked for first
    std::size_t hits_at = 0;  // record: its members already given, in hits_
  };

  void Open(bool object);
  // A key of a record's member, whole; any other key.
  void MemberKey(Frame& f, std::string_view key);
  [[gnu::noinline]] void OtherKey(Frame& f, std::string_view s);
  // Sets the slot of the value that begins (list elements are added here).
  void Next();
  // A record's object ends: members it lacks are set from what the record
  // starts from.
  void EndRecord(const Frame& f);
  void Finished();
  boost::json::storage_ptr Arena();

  std::vector<Frame> frames_;
  std::vector<std::uint64_t> hits_;
  // The members that the last object read over a record gave, for the
  // records read over earlier ones (a handful: the reused record and the
  // records it holds). The next object read over the same record sets back
  // only those of them it lacks: every other member it lacks still holds
  // what the record starts from.
  struct Given {
    const void* target;
    const void* from;
    std::vector<std::uint64_t> hits;
  };
  std::vector<Given> given_;
  const void* started_out_ = nullptr;  // Start's `out`, for which given_ holds
  std::size_t depth_ = 0;
  bool started_ = false;
  bool finished_ = false;
  bool diverted_ = false;
  // Where the value that begins goes: null when it is skipped.
  const ValueOps* next_ops_ = nullptr;
  void* next_out_ = nullptr;
  const void* next_from_ = nullptr;
  std::string key_;     // a key gathered from its pieces
  std::string pieces_;  // a string gathered from its pieces
  bool in_string_ = false;
  // Trees being gathered (values that read their own JSON form).
  std::size_t gather_base_ = 0;
  const ValueOps* gather_ops_ = nullptr;
  void* gather_out_ = nullptr;
  unsigned char arena_buffer_[4096];
  boost::json::monotonic_resource arena_;
  boost::json::value_stack stack_;
};

// Empties `s`, and lets its room go when a rare long text made it over
// 1 MiB: a buffer reused for every value should not keep that for the rest
// of the run (std::string's clear keeps its room).
inline void ClearKeptText(std::string& s) {
  s.clear();
  if (s.capacity() > (std::size_t{1} << 20)) s.shrink_to_fit();
}

namespace detail {
// A JSON string value holding `s`, valid until the next call on the same
// thread. The value is reused, so it costs no allocation once its room has
// grown; reading it must not call this again.
const boost::json::value& StringValue(std::string_view s);
}  // namespace detail

}  // namespace calmora::json
