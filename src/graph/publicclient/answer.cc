#include "graph/publicclient/answer.h"

#include <fmt/core.h>

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/value_stack.hpp>
#include <exception>
#include <optional>

#include "base/ascii.h"
#include "base/json/events.h"
#include "base/json/reader.h"

namespace calmora::graph::publicclient {

namespace {

// After the first value is complete the rest of the answer is read and
// dropped, so that the connection can serve the next request; an answer
// that goes on and on beyond this is cut off instead.
constexpr std::size_t kMaxIgnoredTail = 1 << 20;

bool Matches(std::string_view key, std::string_view name) {
  return key == name || EqualFoldASCII(key, name);
}

bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr std::string_view kBlanks = " \t\n\r";

}  // namespace

// Walks the answer as the parser reports it, building parsed trees only for
// what is decoded that way: the "errors" list, and the data (the whole of
// it, or its one wanted field, or that field's list one element at a time).
// Everything else is skipped without being kept.
//
// List elements that are objects go straight from the events into the
// sink's record when it offers one (Frame::kEvents). Should the event
// decoding give up on an element (events.h), the element is parsed again
// from its own text as a tree: the handler keeps where the element began in
// the current chunk and copies the part of it that a chunk boundary cuts
// off, so that text is at hand. An element whose beginning cannot be placed
// in the text (its first member name escaped or cut by a chunk boundary) is
// built as a tree from the start instead.
class AnswerHandler {
 public:
  static constexpr std::size_t max_array_size = boost::json::array::max_size();
  static constexpr std::size_t max_object_size = boost::json::object::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();

  // A part's handler (`part`) reads a part of the list's elements after
  // a list opening of its own, as if the field's list had just begun.
  AnswerHandler(DataSink& sink, std::vector<GraphQLError>& errors, bool part = false)
      : sink_(sink),
        field_(sink.Field()),
        errors_(errors),
        next_(part ? Role::kField : Role::kTop),
        arena_(arena_buffer_, sizeof arena_buffer_) {}

  const std::optional<Error>& error() const { return error_; }

  // Whether the parser stands between two elements of the field's list
  // (`depth` containers deep, the list included), just after the comma
  // that separates them.
  bool BetweenElements(std::size_t depth) const {
    return !error_ && last_ == ',' && frames_.size() == depth && Top() == Frame::kList &&
           !building_ && !in_string_ && next_ == Role::kElement;
  }

  // The chunk being parsed; its bytes stay put until ChunkDone().
  void Chunk(std::string_view chunk) {
    chunk_ = chunk;
    if (const std::size_t at = chunk.find_last_not_of(kBlanks); at != std::string_view::npos) {
      last_ = chunk[at];
    }
  }
  // Keeps the part of an unfinished element that the chunk held.
  void ChunkDone() {
    if (Top() == Frame::kEvents && element_placed_) KeepElementText();
    chunk_ = {};
  }

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }

  bool on_object_begin(boost::json::error_code& ec) {
    if (Top() == Frame::kEvents) return events_.ObjectBegin(), true;
    return Begin(Kind::kObject, ec);
  }
  bool on_array_begin(boost::json::error_code& ec) {
    if (Top() == Frame::kEvents) return events_.ArrayBegin(), true;
    return Begin(Kind::kArray, ec);
  }
  bool on_object_end(std::size_t n, boost::json::error_code& ec) { return End(true, n, ec); }
  bool on_array_end(std::size_t n, boost::json::error_code& ec) { return End(false, n, ec); }

  bool on_key_part(std::string_view s, std::size_t, boost::json::error_code&) {
    if (Top() == Frame::kEvents) {
      if (!first_key_) return events_.KeyPiece(s), true;
      BuildElement();
    }
    if (Top() == Frame::kBuild) {
      stack_.push_chars(s);
    } else if (Top() != Frame::kSkip) {
      key_.append(s);
    }
    return true;
  }
  bool on_key(std::string_view s, std::size_t total, boost::json::error_code&) {
    if (Top() == Frame::kEvents) {
      if (!first_key_) return events_.Key(s), true;
      first_key_ = false;
      if (PlaceElement(s, total)) return events_.Key(s), true;
      BuildElement();
    }
    switch (Top()) {
      case Frame::kBuild:
        stack_.push_key(s);
        return true;
      case Frame::kAnswer:
        key_.append(s);
        next_ = Matches(key_, "data")     ? Role::kData
                : Matches(key_, "errors") ? Role::kErrors
                                          : Role::kSkip;
        break;
      case Frame::kData:
        key_.append(s);
        next_ = Matches(key_, field_) ? Role::kField : Role::kSkip;
        break;
      default:
        break;
    }
    key_.clear();
    return true;
  }

  bool on_string_part(std::string_view s, std::size_t, boost::json::error_code& ec) {
    if (Top() == Frame::kEvents) return events_.StringPiece(s), true;
    if (!in_string_) {
      in_string_ = true;
      if (!Begin(Kind::kString, ec)) {
        // Refused at its end, as a string that comes whole is: a fault in
        // its text (bad UTF-8) then wins wherever the answer was cut.
        refused_ = std::move(error_);
        error_.reset();
        ec = {};
      }
    }
    if (building_ && !refused_) pieces_.append(s);
    return true;
  }
  bool on_string(std::string_view s, std::size_t, boost::json::error_code& ec) {
    if (Top() == Frame::kEvents) return events_.String(s), true;
    const bool begun = in_string_;
    in_string_ = false;
    if (refused_) {
      Error e = std::move(*refused_);
      refused_.reset();
      return Stop(std::move(e), ec);
    }
    if (!begun && !Begin(Kind::kString, ec)) return false;
    if (!building_) return true;
    if (pieces_.empty()) {
      stack_.push_string(s);
    } else {
      // Gathered here rather than in the stack, which grows a long string
      // far more slowly.
      pieces_.append(s);
      stack_.push_string(pieces_);
      json::ClearKeptText(pieces_);
    }
    return Built(ec);
  }

  bool on_number_part(std::string_view, boost::json::error_code&) { return true; }
  bool on_int64(std::int64_t v, std::string_view, boost::json::error_code& ec) {
    return Scalar(Kind::kNumber, boost::json::value(v), ec, [&] { stack_.push_int64(v); });
  }
  bool on_uint64(std::uint64_t v, std::string_view, boost::json::error_code& ec) {
    return Scalar(Kind::kNumber, boost::json::value(v), ec, [&] { stack_.push_uint64(v); });
  }
  bool on_double(double v, std::string_view, boost::json::error_code& ec) {
    return Scalar(Kind::kNumber, boost::json::value(v), ec, [&] { stack_.push_double(v); });
  }
  bool on_bool(bool v, boost::json::error_code& ec) {
    return Scalar(Kind::kBool, boost::json::value(v), ec, [&] { stack_.push_bool(v); });
  }
  bool on_null(boost::json::error_code& ec) {
    return Scalar(Kind::kNull, boost::json::value(), ec, [&] { stack_.push_null(); });
  }
  bool on_comment_part(std::string_view, boost::json::error_code&) { return true; }
  bool on_comment(std::string_view, boost::json::error_code&) { return true; }

 private:
  enum class Kind { kObject, kArray, kString, kNumber, kBool, kNull };
  // What the next value is to the answer.
  enum class Role { kTop, kData, kField, kErrors, kElement, kSkip, kBuild };
  // The containers being walked; kEvents is a list element that goes to the
  // event decoder, whatever it holds.
  enum class Frame { kNone, kAnswer, kData, kList, kSkip, kBuild, kEvents };
  // Where a built tree goes.
  enum class Target { kErrors, kValue, kElement };

  static std::string_view KindName(Kind k) {
    switch (k) {
      case Kind::kObject:
        return "object";
      case Kind::kArray:
        return "array";
      case Kind::kString:
        return "string";
      case Kind::kNumber:
        return "number";
      case Kind::kBool:
        return "bool";
      default:
        return "null";
    }
  }

  Frame Top() const { return frames_.empty() ? Frame::kNone : frames_.back(); }

  std::optional<Error> refused_;  // of the string being read, see on_string_part

  bool Stop(Error e, boost::json::error_code& ec) {
    if (!error_) error_ = std::move(e);
    ec = boost::json::error::exception;
    return false;
  }

  void StartBuild(Target target) {
    building_ = true;
    target_ = target;
    build_base_ = frames_.size();
    stack_.reset(boost::json::storage_ptr(&arena_));
  }

  // The start of any value: decides what becomes of it.
  bool Begin(Kind kind, boost::json::error_code& ec) {
    const bool container = kind == Kind::kObject || kind == Kind::kArray;
    switch (next_) {
      case Role::kBuild:
      case Role::kSkip:
        if (container) frames_.push_back(next_ == Role::kBuild ? Frame::kBuild : Frame::kSkip);
        return true;
      case Role::kTop:
        if (kind == Kind::kObject) {
          frames_.push_back(Frame::kAnswer);
          return true;
        }
        if (kind == Kind::kNull) return true;
        return Stop(Errorf("json: cannot unmarshal {} into the answer", KindName(kind)), ec);
      case Role::kData:
        if (field_.empty()) {
          StartBuild(Target::kValue);
          break;
        }
        if (kind == Kind::kObject) {
          frames_.push_back(Frame::kData);
          return true;
        }
        if (kind == Kind::kNull) return true;
        return Stop(Errorf("json: cannot unmarshal {} into the answer's data", KindName(kind)), ec);
      case Role::kField:
        if (kind == Kind::kArray && sink_.ByElement()) {
          if (Status st = sink_.BeginList(); !st) return Stop(st.error(), ec);
          frames_.push_back(Frame::kList);
          next_ = Role::kElement;
          return true;
        }
        StartBuild(Target::kValue);
        break;
      case Role::kErrors:
        StartBuild(Target::kErrors);
        break;
      case Role::kElement:
        if (kind == Kind::kObject) {
          if (const DataSink::Record r = sink_.NextRecord(); r.ops != nullptr) {
            events_.Start(r.ops, r.out, r.from);
            events_.ObjectBegin();
            frames_.push_back(Frame::kEvents);
            first_key_ = true;
            element_placed_ = false;
            element_begin_ = nullptr;
            element_text_.clear();
            return true;
          }
        }
        StartBuild(Target::kElement);
        break;
    }
    if (container) {
      frames_.push_back(Frame::kBuild);
      next_ = Role::kBuild;
    }
    return true;
  }

  // The element's first member name: when it lies whole in this chunk, the
  // element's opening brace is found before it (only blanks and the quote
  // lie between), and the element's text can be had again if needed.
  bool PlaceElement(std::string_view key, std::size_t total) {
    const char* begin = chunk_.data();
    const char* end = begin + chunk_.size();
    if (total != key.size() || key.data() <= begin || key.data() + key.size() > end) return false;
    const char* p = key.data() - 1;
    if (*p != '"') return false;
    while (p > begin && Space(p[-1])) --p;
    if (p == begin || p[-1] != '{') return false;
    element_begin_ = p - 1;
    element_placed_ = true;
    return true;
  }

  // Adds what this chunk holds of the placed element (from its opening
  // brace, or from the chunk's start) to its text.
  void KeepElementText() {
    const char* from = element_begin_ != nullptr ? element_begin_ : chunk_.data();
    element_text_.append(from, chunk_.data() + chunk_.size() - from);
    element_begin_ = nullptr;
  }

  // The element becomes a tree after all; nothing of it was decoded yet.
  void BuildElement() {
    first_key_ = false;
    frames_.pop_back();
    StartBuild(Target::kElement);
    frames_.push_back(Frame::kBuild);
    next_ = Role::kBuild;
  }

  // The element that went to the event decoder is complete.
  bool ElementDone(boost::json::error_code& ec) {
    next_ = Role::kElement;
    Status st;
    if (!events_.diverted()) {
      st = sink_.ElementDecoded();
    } else {
      // Only a placed element can have been given up on: an element goes
      // back to being a tree when its first member name cannot be placed.
      KeepElementText();
      Result<boost::json::value> v = json::ParseFirstValue(element_text_);
      if (!v) return Stop(v.error(), ec);
      st = sink_.Element(*v);
    }
    element_begin_ = nullptr;
    element_placed_ = false;
    json::ClearKeptText(element_text_);
    if (!st) return Stop(st.error(), ec);
    return true;
  }

  template <typename Push>
  bool Scalar(Kind kind, const boost::json::value& v, boost::json::error_code& ec, Push push) {
    if (Top() == Frame::kEvents) return events_.Scalar(v), true;
    if (!Begin(kind, ec)) return false;
    if (!building_) return true;
    push();
    return Built(ec);
  }

  bool End(bool object, std::size_t n, boost::json::error_code& ec) {
    if (Top() == Frame::kEvents) {
      events_.End(object, n);
      if (!events_.done()) return true;
      frames_.pop_back();
      return ElementDone(ec);
    }
    const Frame frame = Top();
    frames_.pop_back();
    if (frame == Frame::kBuild) {
      if (object) {
        stack_.push_object(n);
      } else {
        stack_.push_array(n);
      }
      if (!Built(ec)) return false;
    }
    switch (Top()) {
      case Frame::kList:
        next_ = Role::kElement;
        break;
      case Frame::kSkip:
        next_ = Role::kSkip;
        break;
      case Frame::kBuild:
        next_ = Role::kBuild;
        break;
      default:
        break;  // the next key decides
    }
    return true;
  }

  // After a value was pushed: hands the tree over once its root is done.
  bool Built(boost::json::error_code& ec) {
    if (frames_.size() != build_base_) return true;
    building_ = false;
    Status st;
    {
      const boost::json::value v = stack_.release();
      switch (target_) {
        case Target::kErrors:
          st = json::Decode(v, errors_);
          break;
        case Target::kValue:
          st = sink_.Value(v);
          break;
        case Target::kElement:
          st = sink_.Element(v);
          break;
      }
    }
    arena_.release();
    if (Top() == Frame::kList) next_ = Role::kElement;
    if (!st) return Stop(st.error(), ec);
    return true;
  }

  DataSink& sink_;
  const std::string field_;
  std::vector<GraphQLError>& errors_;
  std::vector<Frame> frames_;
  Role next_ = Role::kTop;
  std::string key_;     // a key of a walked object, gathered from its pieces
  std::string pieces_;  // a string being built, gathered from its pieces
  bool in_string_ = false;
  bool building_ = false;
  std::size_t build_base_ = 0;
  Target target_ = Target::kValue;
  // The element being decoded from events.
  json::EventDecoder events_;
  bool first_key_ = false;               // its first member name is yet to come
  bool element_placed_ = false;          // its text can be had again
  const char* element_begin_ = nullptr;  // its opening brace, in this chunk
  std::string element_text_;             // its text from earlier chunks
  std::string_view chunk_;
  char last_ = 0;  // the last byte of the chunks that is not a blank
  // Trees are built here and dropped as a whole once decoded; most fit the
  // first block, so an element costs no allocation for its tree. Declared
  // before the stack, which may hold part of a tree when parsing stops.
  unsigned char arena_buffer_[16 << 10];
  boost::json::monotonic_resource arena_;
  boost::json::value_stack stack_;
  std::optional<Error> error_;
};

namespace {

// The field's list lies inside the answer and its data: a list element is
// this many containers deeper in the answer than in a part.
constexpr std::size_t kListDepth = 3;
static_assert(json::kMaxDepth > kListDepth);

boost::json::parse_options Options(std::size_t above) {
  boost::json::parse_options opt;
  opt.max_depth = json::kMaxDepth - above;
  return opt;
}

}  // namespace

std::size_t FindElementStart(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find('{', from); at != std::string_view::npos;
       at = text.find('{', at + 1)) {
    std::size_t i = at;
    while (i > 0 && Space(text[i - 1])) --i;
    if (i == 0 || text[i - 1] != ',') continue;
    --i;
    while (i > 0 && Space(text[i - 1])) --i;
    if (i > 0 && text[i - 1] == '}') return at;
  }
  return std::string_view::npos;
}

class PartParser::Impl {
 public:
  explicit Impl(DataSink& part) : parser_(Options(kListDepth - 1), part, unused_, true) {}

  bool Feed(std::string_view text) {
    if (failed_) return false;
    // Whatever goes wrong here, an exception of the JSON parser or an
    // allocation that fails, only makes the part worthless: its text is
    // then read in line.
    try {
      if (!begun_) {
        begun_ = true;
        if (text.empty() || text.front() != '{' || !Write("[")) return Fail();
      }
      parser_.handler().Chunk(text);
      const bool ok = Write(text);
      parser_.handler().ChunkDone();
      return ok || Fail();
    } catch (const std::exception&) {
      return Fail();
    }
  }

  bool BetweenElements() const { return !failed_ && parser_.handler().BetweenElements(1); }

 private:
  bool Write(std::string_view text) {
    boost::json::error_code ec;
    const std::size_t used = parser_.write_some(true, text.data(), text.size(), ec);
    // The part's own list ending in it means the answer's list did.
    return !ec && used == text.size() && !parser_.done();
  }
  bool Fail() {
    failed_ = true;
    return false;
  }

  std::vector<GraphQLError> unused_;
  boost::json::basic_parser<AnswerHandler> parser_;
  bool begun_ = false;
  bool failed_ = false;
};

PartParser::PartParser(DataSink& part) : impl_(std::make_unique<Impl>(part)) {}
PartParser::~PartParser() = default;
bool PartParser::Feed(std::string_view text) { return impl_->Feed(text); }
bool PartParser::BetweenElements() const { return impl_->BetweenElements(); }

bool DecodePart(DataSink& part, std::string_view text) {
  PartParser parser(part);
  return parser.Feed(text) && parser.BetweenElements();
}

class AnswerParser::Impl {
 public:
  Impl(DataSink& sink, std::vector<GraphQLError>& errors)
      : sink_(sink), parser_(Options(0), sink, errors) {}

  bool BetweenElements() const {
    return !error_ && !parser_.done() && parser_.handler().BetweenElements(kListDepth);
  }

  void Skip(std::size_t bytes, DataSink& part) {
    sink_.Join(part);
    consumed_ += bytes;
  }

  bool Take(std::string_view text, DataSink* part) {
    if (part == nullptr || !BetweenElements()) return Feed(text);
    Skip(text.size(), *part);
    return true;
  }

  bool Feed(std::string_view chunk) {
    if (error_) return false;
    if (parser_.done()) {
      tail_ += chunk.size();
      return tail_ <= kMaxIgnoredTail;
    }
    Guarded([&] {
      boost::json::error_code ec;
      parser_.handler().Chunk(chunk);
      const std::size_t used = Write(true, chunk, ec);
      parser_.handler().ChunkDone();
      if (!error_ && parser_.done()) tail_ = chunk.size() - used;
    });
    return !error_;
  }

  Status Finish() {
    if (!error_ && !parser_.done()) {
      // A top-level number is complete only once the parser knows that no
      // digit follows.
      Guarded([&] {
        boost::json::error_code ec;
        Write(false, {}, ec);
      });
      if (!error_ && !parser_.done()) error_ = Error("unexpected end of JSON input");
    }
    if (error_) return Fail(*error_);
    return Ok();
  }

 private:
  // Runs `f`, which feeds the JSON parser (and through it the sink): an
  // exception from either (the parser's own, or an allocation that failed
  // anywhere in the answer's handling) is the answer's error, and nothing
  // more is read.
  template <typename F>
  void Guarded(F f) {
    try {
      f();
    } catch (const std::exception& e) {
      if (!error_) error_ = json::JSONErrorFrom(e);
    }
  }

  std::size_t Write(bool more, std::string_view chunk, boost::json::error_code& ec) {
    const std::size_t used = parser_.write_some(more, chunk.data(), chunk.size(), ec);
    consumed_ += used;
    const std::size_t kept = kept_;
    kept_ = !ec && more && !parser_.done() ? KeptUTF8(kept, chunk) : 0;
    if (!ec) return used;
    // A fault in a sequence the parser kept is found at the start of this
    // chunk; the text has it where the sequence begins, so say that, as an
    // unsplit text does.
    const std::size_t at = used == 0 ? consumed_ - kept : consumed_;
    if (parser_.handler().error()) {
      error_ = *parser_.handler().error();
    } else if (ec == boost::json::error::incomplete) {
      error_ = Error("unexpected end of JSON input");
    } else if (ec == boost::json::error::too_deep) {
      error_ = Errorf("json: nesting deeper than {} levels (at byte {})", json::kMaxDepth, at);
    } else {
      error_ = Errorf("json: {} (at byte {})", ec.message(), at);
    }
    return used;
  }

  // Bytes at the end of `chunk` (with `kept` of the same sequence before it)
  // that begin a UTF-8 sequence the chunk cut short: the parser takes in a
  // lead byte with whatever follows it, up to the sequence's length, and
  // checks them all once the next chunk completes the sequence. Only called
  // when the chunk was taken whole without a fault, so a lead byte there is
  // inside a string, and the first one that the chunk's end cuts short is
  // where the parser stopped.
  std::size_t KeptUTF8(std::size_t kept, std::string_view chunk) {
    if (kept > 0 && kept + chunk.size() < kept_length_) return kept + chunk.size();
    for (std::size_t back = std::min<std::size_t>(3, chunk.size()); back > 0; --back) {
      const auto c = static_cast<unsigned char>(chunk[chunk.size() - back]);
      if (c < 0xC0) continue;  // ASCII or a continuation byte
      const std::size_t length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (length > back) {
        kept_length_ = length;
        return back;
      }
    }
    return 0;
  }

  DataSink& sink_;
  boost::json::basic_parser<AnswerHandler> parser_;
  std::size_t consumed_ = 0;
  std::size_t kept_ = 0;         // see KeptUTF8
  std::size_t kept_length_ = 0;  // the whole length of that sequence
  std::size_t tail_ = 0;
  std::optional<Error> error_;
};

AnswerParser::AnswerParser(DataSink& sink, std::vector<GraphQLError>& errors)
    : impl_(std::make_unique<Impl>(sink, errors)) {}
AnswerParser::~AnswerParser() = default;
bool AnswerParser::Feed(std::string_view chunk) { return impl_->Feed(chunk); }
Status AnswerParser::Finish() { return impl_->Finish(); }
bool AnswerParser::BetweenElements() const { return impl_->BetweenElements(); }
void AnswerParser::Skip(std::size_t bytes, DataSink& part) { impl_->Skip(bytes, part); }
bool AnswerParser::Take(std::string_view text, DataSink* part) { return impl_->Take(text, part); }

}  // namespace calmora::graph::publicclient
