#include "graph/publicclient/graphql.h"

#include <fmt/core.h>

#include <exception>
#include <memory>
#include <new>
#include <string_view>

#include "base/quote.h"
#include "graph/publicclient/answer.h"
#include "graph/publicclient/parse_ahead.h"

namespace calmora::graph::publicclient {

namespace {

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

Status Runner::Run(const Context& ctx, const GraphQLRequest& req, const DataDecoder& decode) const {
  WholeDataSink sink(decode);
  return Run(ctx, req, sink);
}

Status Runner::Run(const Context& ctx, const GraphQLRequest& req, DataSink& sink) const {
  // The answer's handling catches what its libraries throw; what is left
  // is an allocation that fails in the request or around the answer, and
  // that ends the call as any error does.
  return Catching([&] { return Send(ctx, req, sink); });
}

Status Runner::Send(const Context& ctx, const GraphQLRequest& req, DataSink& sink) const {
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
  hreq.idempotent = req.ChangesNothing();
  hreq.headers.Set("Content-Type", "application/json; charset=utf-8");
  hreq.headers.Set("Accept", "application/json; charset=utf-8");
  for (const auto& [name, value] : req.header().fields()) hreq.headers.Add(name, value);
  if (log_) {
    std::string line = ">> headers:";
    for (const auto& [name, value] : hreq.headers.fields()) line += " " + name + ": " + value + ";";
    log_(line);
  }

  std::vector<GraphQLError> errors;
  AnswerParser parser(sink, errors);
  std::unique_ptr<ParseAhead> ahead;
  std::size_t received = 0;
  auto parse_ahead = [&] {
    // Without the memory for it the answer is parsed as it comes, as when
    // no thread can be had.
    try {
      auto started = std::make_unique<ParseAhead>(parser, sink);
      if (started->Start()) ahead = std::move(started);
    } catch (const std::bad_alloc&) {
    }
  };
  hreq.head_sink = [&](int, const http::Headers& headers) {
    if (const std::optional<std::uint64_t> length = headers.ContentLength()) {
      sink.AnswerSize(static_cast<std::size_t>(*length));
      // An answer announced that long is parsed ahead from its first byte.
      if (*length >= kParseAheadAfter && !ahead) parse_ahead();
    }
  };
  hreq.body_sink = [&](std::string_view chunk) {
    if (log_) log_(chunk);  // the raw answer, as it arrives
    if (ahead) return ahead->Push(chunk);
    const bool more = parser.Feed(chunk);
    if (more && received < kParseAheadAfter && (received += chunk.size()) >= kParseAheadAfter) {
      parse_ahead();
    }
    return more;
  };

  auto resp = client_->RoundTrip(hreq);
  // The parsing thread's failure, if any, comes before anything the parser
  // says: the parser did not see the whole answer then.
  const Status handed = ahead ? ahead->Finish() : Ok();
  if (!resp) return Fail(resp.error());
  if (resp->body_error) return Fail(Error::Wrap("reading body", *resp->body_error));

  if (Status decoded = handed ? parser.Finish() : handed; !decoded) {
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
