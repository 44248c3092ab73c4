#include "graph/publicclient/graphql.h"

#include <new>

#include <boost/json/error.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/stream_parser.hpp>
#include <fmt/core.h>

#include "base/json/reader.h"

namespace calmora::graph::publicclient {

namespace {

// After the first value is complete the rest of the answer is read and
// dropped, so that the connection can serve the next request; an answer
// that goes on and on beyond this is cut off instead.
constexpr std::size_t kMaxIgnoredTail = 1 << 20;

// Parses the first JSON value of a body that arrives in pieces.
class FirstValueParser {
 public:
  FirstValueParser()
      : parser_(boost::json::make_shared_resource<boost::json::monotonic_resource>(), Options()) {}

  // False once nothing more is wanted: the value failed, or it is complete
  // and the tail has grown too long.
  bool Feed(std::string_view chunk) {
    if (error_) return false;
    if (parser_.done()) {
      tail_ += chunk.size();
      return tail_ <= kMaxIgnoredTail;
    }
    try {
      boost::json::error_code ec;
      const std::size_t used = parser_.write_some(chunk.data(), chunk.size(), ec);
      consumed_ += used;
      if (ec) {
        SetError(ec);
        return false;
      }
      if (parser_.done()) tail_ = chunk.size() - used;
    } catch (const std::bad_alloc&) {
      error_ = Error("json: out of memory");
      return false;
    }
    return true;
  }

  // The value, once the body has ended.
  Result<boost::json::value> Finish() {
    if (error_) return Fail(*error_);
    try {
      if (!parser_.done()) {
        // A top-level number is complete only once the parser knows that
        // no digit follows.
        boost::json::error_code ec;
        parser_.finish(ec);
        if (ec) {
          SetError(ec);
          return Fail(*error_);
        }
      }
      return parser_.release();
    } catch (const std::bad_alloc&) {
      return Fail("json: out of memory");
    }
  }

 private:
  static boost::json::parse_options Options() {
    boost::json::parse_options opt;
    opt.max_depth = json::kMaxDepth;
    return opt;
  }

  void SetError(const boost::json::error_code& ec) {
    if (ec == boost::json::error::incomplete) {
      error_ = Error("unexpected end of JSON input");
    } else if (ec == boost::json::error::too_deep) {
      error_ = Errorf("json: nesting deeper than {} levels (at byte {})", json::kMaxDepth,
                      consumed_);
    } else {
      error_ = Errorf("json: {} (at byte {})", ec.message(), consumed_);
    }
  }

  boost::json::stream_parser parser_;
  std::size_t consumed_ = 0;
  std::size_t tail_ = 0;
  std::optional<Error> error_;
};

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

struct GraphQLError {
  std::string Message;
  static constexpr auto kMembers = std::make_tuple(json::Member("message", &GraphQLError::Message));
};

// Decodes the answer object: "data" through the caller's decoder, "errors"
// into the list of messages. Names match exactly or ignoring letter case,
// as every record's do; other members are skipped.
Status DecodeAnswer(const boost::json::value& answer, const DataDecoder& decode,
                    std::vector<GraphQLError>& errors) {
  if (answer.is_null()) return Ok();
  const boost::json::object* obj = answer.if_object();
  if (obj == nullptr) {
    return Fail(Errorf("json: cannot unmarshal {} into the answer", json::KindName(answer)));
  }
  for (const auto& kv : *obj) {
    const std::string_view key(kv.key().data(), kv.key().size());
    if (key == "data" || EqualFold(key, "data")) {
      if (Status st = decode(kv.value()); !st) return st;
    } else if (key == "errors" || EqualFold(key, "errors")) {
      if (Status st = json::Decode(kv.value(), errors); !st) return st;
    }
  }
  return Ok();
}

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

  FirstValueParser parser;
  hreq.body_sink = [&](std::string_view chunk) {
    if (log_) log_(chunk);  // the raw answer, as it arrives
    return parser.Feed(chunk);
  };

  auto resp = client_->RoundTrip(hreq);
  if (!resp) return Fail(resp.error());
  if (resp->body_error) return Fail(Error::Wrap("reading body", *resp->body_error));

  std::vector<GraphQLError> errors;
  Status decoded = [&]() -> Status {
    auto answer = parser.Finish();
    if (!answer) return Fail(answer.error());
    return DecodeAnswer(*answer, decode, errors);
  }();
  if (!decoded) {
    if (resp->status == 200) return Fail(Error::Wrap("decoding response", decoded.error()));
    return Fail(Errorf("graphql: server returned a non-200 status code: {}", resp->status));
  }
  if (!errors.empty()) return Fail(Errorf("graphql: {}", errors.front().Message));
  return Ok();
}

}  // namespace calmora::graph::publicclient
