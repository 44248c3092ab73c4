#include "graph/publicclient/graphql.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/value_stack.hpp>
#include <fmt/core.h>

#include "base/json/reader.h"
#include "base/quote.h"

namespace calmora::graph::publicclient {

namespace {

// After the first value is complete the rest of the answer is read and
// dropped, so that the connection can serve the next request; an answer
// that goes on and on beyond this is cut off instead.
constexpr std::size_t kMaxIgnoredTail = 1 << 20;

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool Matches(std::string_view key, std::string_view name) {
  return key == name || EqualFold(key, name);
}

struct GraphQLError {
  std::string Message;
  static constexpr auto kMembers = std::make_tuple(json::Member("message", &GraphQLError::Message));
};

// Walks the answer as the parser reports it, building parsed trees only for
// what is decoded: the "errors" list, and the data (the whole of it, or its
// one wanted field, or that field's list one element at a time). Everything
// else is skipped without being kept.
class AnswerHandler {
 public:
  static constexpr std::size_t max_array_size = boost::json::array::max_size();
  static constexpr std::size_t max_object_size = boost::json::object::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();

  AnswerHandler(DataSink& sink, std::vector<GraphQLError>& errors)
      : sink_(sink), field_(sink.Field()), errors_(errors), arena_(arena_buffer_, sizeof arena_buffer_) {}

  const std::optional<Error>& error() const { return error_; }

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }

  bool on_object_begin(boost::json::error_code& ec) { return Begin(Kind::kObject, ec); }
  bool on_array_begin(boost::json::error_code& ec) { return Begin(Kind::kArray, ec); }
  bool on_object_end(std::size_t n, boost::json::error_code& ec) { return End(true, n, ec); }
  bool on_array_end(std::size_t n, boost::json::error_code& ec) { return End(false, n, ec); }

  bool on_key_part(std::string_view s, std::size_t, boost::json::error_code&) {
    if (Top() == Frame::kBuild) {
      stack_.push_chars(s);
    } else if (Top() != Frame::kSkip) {
      key_.append(s);
    }
    return true;
  }
  bool on_key(std::string_view s, std::size_t, boost::json::error_code&) {
    switch (Top()) {
      case Frame::kBuild:
        stack_.push_key(s);
        return true;
      case Frame::kAnswer:
        key_.append(s);
        next_ = Matches(key_, "data") ? Role::kData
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
    if (!in_string_) {
      in_string_ = true;
      if (!Begin(Kind::kString, ec)) return false;
    }
    if (building_) parts_.append(s);
    return true;
  }
  bool on_string(std::string_view s, std::size_t, boost::json::error_code& ec) {
    const bool begun = in_string_;
    in_string_ = false;
    if (!begun && !Begin(Kind::kString, ec)) return false;
    if (!building_) return true;
    if (parts_.empty()) {
      stack_.push_string(s);
    } else {
      // Gathered here rather than in the stack, which grows a long string
      // far more slowly.
      parts_.append(s);
      stack_.push_string(parts_);
      parts_.clear();
      if (parts_.capacity() > (1u << 20)) parts_.shrink_to_fit();
    }
    return Built(ec);
  }

  bool on_number_part(std::string_view, boost::json::error_code&) { return true; }
  bool on_int64(std::int64_t v, std::string_view, boost::json::error_code& ec) {
    return Scalar(Kind::kNumber, ec, [&] { stack_.push_int64(v); });
  }
  bool on_uint64(std::uint64_t v, std::string_view, boost::json::error_code& ec) {
    return Scalar(Kind::kNumber, ec, [&] { stack_.push_uint64(v); });
  }
  bool on_double(double v, std::string_view, boost::json::error_code& ec) {
    return Scalar(Kind::kNumber, ec, [&] { stack_.push_double(v); });
  }
  bool on_bool(bool v, boost::json::error_code& ec) {
    return Scalar(Kind::kBool, ec, [&] { stack_.push_bool(v); });
  }
  bool on_null(boost::json::error_code& ec) {
    return Scalar(Kind::kNull, ec, [&] { stack_.push_null(); });
  }
  bool on_comment_part(std::string_view, boost::json::error_code&) { return true; }
  bool on_comment(std::string_view, boost::json::error_code&) { return true; }

 private:
  enum class Kind { kObject, kArray, kString, kNumber, kBool, kNull };
  // What the next value is to the answer.
  enum class Role { kTop, kData, kField, kErrors, kElement, kSkip, kBuild };
  // The containers being walked.
  enum class Frame { kNone, kAnswer, kData, kList, kSkip, kBuild };
  // Where a built tree goes.
  enum class Target { kErrors, kValue, kElement };

  static std::string_view KindName(Kind k) {
    switch (k) {
      case Kind::kObject: return "object";
      case Kind::kArray: return "array";
      case Kind::kString: return "string";
      case Kind::kNumber: return "number";
      case Kind::kBool: return "bool";
      default: return "null";
    }
  }

  Frame Top() const { return frames_.empty() ? Frame::kNone : frames_.back(); }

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
        StartBuild(Target::kElement);
        break;
    }
    if (container) {
      frames_.push_back(Frame::kBuild);
      next_ = Role::kBuild;
    }
    return true;
  }

  template <typename Push>
  bool Scalar(Kind kind, boost::json::error_code& ec, Push push) {
    if (!Begin(kind, ec)) return false;
    if (!building_) return true;
    push();
    return Built(ec);
  }

  bool End(bool object, std::size_t n, boost::json::error_code& ec) {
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
      case Frame::kList: next_ = Role::kElement; break;
      case Frame::kSkip: next_ = Role::kSkip; break;
      case Frame::kBuild: next_ = Role::kBuild; break;
      default: break;  // the next key decides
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
        case Target::kErrors: st = json::Decode(v, errors_); break;
        case Target::kValue: st = sink_.Value(v); break;
        case Target::kElement: st = sink_.Element(v); break;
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
  std::string key_;  // a key of a walked object, gathered from its parts
  std::string parts_;  // a string being built, gathered from its parts
  bool in_string_ = false;
  bool building_ = false;
  std::size_t build_base_ = 0;
  Target target_ = Target::kValue;
  // Trees are built here and dropped as a whole once decoded; most fit the
  // first block, so an element costs no allocation for its tree. Declared
  // before the stack, which may hold part of a tree when parsing stops.
  unsigned char arena_buffer_[16 << 10];
  boost::json::monotonic_resource arena_;
  boost::json::value_stack stack_;
  std::optional<Error> error_;
};

// Feeds the body to the parser as it arrives; the first JSON value counts.
class AnswerParser {
 public:
  AnswerParser(DataSink& sink, std::vector<GraphQLError>& errors)
      : parser_(Options(), sink, errors) {}

  // False once nothing more is wanted: the answer failed, or it is complete
  // and the tail has grown too long.
  bool Feed(std::string_view chunk) {
    if (error_) return false;
    if (parser_.done()) {
      tail_ += chunk.size();
      return tail_ <= kMaxIgnoredTail;
    }
    boost::json::error_code ec;
    const std::size_t used = Write(true, chunk, ec);
    if (error_) return false;
    if (parser_.done()) tail_ = chunk.size() - used;
    return true;
  }

  // Success once the body has ended with a complete, decoded value.
  Status Finish() {
    if (!error_ && !parser_.done()) {
      // A top-level number is complete only once the parser knows that no
      // digit follows.
      boost::json::error_code ec;
      Write(false, {}, ec);
      if (!error_ && !parser_.done()) error_ = Error("unexpected end of JSON input");
    }
    if (error_) return Fail(*error_);
    return Ok();
  }

 private:
  static boost::json::parse_options Options() {
    boost::json::parse_options opt;
    opt.max_depth = json::kMaxDepth;
    return opt;
  }

  std::size_t Write(bool more, std::string_view chunk, boost::json::error_code& ec) {
    std::size_t used = 0;
    try {
      used = parser_.write_some(more, chunk.data(), chunk.size(), ec);
    } catch (const std::bad_alloc&) {
      error_ = Error("json: out of memory");
      return 0;
    } catch (const std::exception& e) {
      error_ = Errorf("json: {}", e.what());
      return 0;
    }
    consumed_ += used;
    if (!ec) return used;
    if (parser_.handler().error()) {
      error_ = *parser_.handler().error();
    } else if (ec == boost::json::error::incomplete) {
      error_ = Error("unexpected end of JSON input");
    } else if (ec == boost::json::error::too_deep) {
      error_ = Errorf("json: nesting deeper than {} levels (at byte {})", json::kMaxDepth,
                      consumed_);
    } else {
      error_ = Errorf("json: {} (at byte {})", ec.message(), consumed_);
    }
    return used;
  }

  boost::json::basic_parser<AnswerHandler> parser_;
  std::size_t consumed_ = 0;
  std::size_t tail_ = 0;
  std::optional<Error> error_;
};

// Once an answer has grown past this, the rest of it is parsed on a second
// thread while this one goes on receiving: on a large answer reading the
// socket and parsing (with whatever the sink makes of each element) cost
// about as much as each other, and small answers are not worth a thread.
constexpr std::size_t kParseAheadAfter = std::size_t{1} << 20;
// The pieces go over in blocks of this size, at most kParseAheadBlocks
// waiting at a time, so the receiving side stays at most that far ahead.
constexpr std::size_t kParseAheadBlock = std::size_t{256} << 10;
constexpr std::size_t kParseAheadBlocks = 8;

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

// Hands the whole data value to a function.
class WholeDataSink final : public DataSink {
 public:
  explicit WholeDataSink(const DataDecoder& decode) : decode_(decode) {}
  Status Value(const boost::json::value& v) override { return decode_(v); }

 private:
  const DataDecoder& decode_;
};

}  // namespace

void GraphQLRequest::File(std::string field, std::string name, std::string content) {
  files_.push_back(Upload{std::move(field), std::move(name), std::move(content)});
}

void GraphQLRequest::SetVar(std::string name, Result<std::string> encoded) {
  if (!vars_) vars_.emplace();
  vars_->insert_or_assign(std::move(name), std::move(encoded));
}

Result<std::string> GraphQLRequest::Body() const {
  std::size_t size = query_.size() + 32;
  if (vars_) {
    for (const auto& [name, value] : *vars_) {
      if (!value) return Fail(Error::Wrap("encode body", value.error()));
      size += name.size() + value->size() + 4;
    }
  }
  std::string body;
  body.reserve(size + size / 8);
  body += "{\"query\":";
  json::AppendString(body, query_);
  body += ",\"variables\":";
  if (!vars_) {
    body += "null";
  } else {
    body.push_back('{');
    bool first = true;
    for (const auto& [name, value] : *vars_) {
      if (!first) body.push_back(',');
      first = false;
      json::AppendString(body, name);
      body.push_back(':');
      body += *value;
    }
    body.push_back('}');
  }
  body += "}\n";
  return body;
}

Status Runner::Run(const Context& ctx, const GraphQLRequest& req,
                   const DataDecoder& decode) const {
  WholeDataSink sink(decode);
  return Run(ctx, req, sink);
}

Status Runner::Run(const Context& ctx, const GraphQLRequest& req, DataSink& sink) const {
  if (auto e = ctx.Err()) return Fail(*e);
  if (req.HasFiles() && !use_multipart_form_) {
    return Fail("cannot send files with PostFields option");
  }
  auto body = req.Body();
  if (!body) return Fail(body.error());

  if (log_) {
    // The variables close the body; the query before them is an escaped
    // string, so the first bare member name is theirs.
    const std::string_view b = *body;
    const std::size_t at = b.find(",\"variables\":") + 13;
    log_(fmt::format(">> variables: {}", b.substr(at, b.size() - at - 2)));
    log_(fmt::format(">> query: {}", req.Query()));
  }

  http::Request hreq;
  hreq.method = "POST";
  hreq.url = endpoint_;
  hreq.body = std::move(*body);
  hreq.context = ctx;
  hreq.headers.Set("Content-Type", "application/json; charset=utf-8");
  hreq.headers.Set("Accept", "application/json; charset=utf-8");
  for (const auto& [name, value] : req.header().fields()) hreq.headers.Add(name, value);
  if (log_) {
    std::string line = ">> headers:";
    for (const auto& [name, value] : hreq.headers.fields()) line += " " + name + ": " + value + ";";
    log_(line);
  }

  std::vector<GraphQLError> errors;
  // Large: it carries the first block of the arena for parsed trees.
  auto parser = std::make_unique<AnswerParser>(sink, errors);
  std::unique_ptr<ParseAhead> ahead;
  std::size_t received = 0;
  hreq.body_sink = [&](std::string_view chunk) {
    if (log_) log_(chunk);  // the raw answer, as it arrives
    if (ahead) return ahead->Push(chunk);
    const bool more = parser->Feed(chunk);
    if (more && received < kParseAheadAfter && (received += chunk.size()) >= kParseAheadAfter) {
      auto started = std::make_unique<ParseAhead>(*parser);
      if (started->Start()) ahead = std::move(started);
    }
    return more;
  };

  auto resp = client_->RoundTrip(hreq);
  if (ahead) ahead->Finish();
  if (!resp) return Fail(resp.error());
  if (resp->body_error) return Fail(Error::Wrap("reading body", *resp->body_error));

  if (Status decoded = parser->Finish(); !decoded) {
    if (resp->status == 200) return Fail(Error::Wrap("decoding response", decoded.error()));
    // Redirects are not followed; where the server points is the hint.
    if (const auto to = resp->headers.Get("Location"); to && resp->status / 100 == 3) {
      return Fail(Errorf("graphql: server returned a non-200 status code: {} (redirected to {})",
                         resp->status, Quote(*to)));
    }
    return Fail(Errorf("graphql: server returned a non-200 status code: {}", resp->status));
  }
  if (!errors.empty()) return Fail(Errorf("graphql: {}", errors.front().Message));
  return Ok();
}

}  // namespace calmora::graph::publicclient
