// GraphQL over HTTP: a request (document, variables, extra headers) and the
// runner that posts it to an endpoint and decodes the answer.
//
// The body is a JSON object with "query" then "variables" (null when no
// variable was set, names in ascending byte order otherwise), written with
// the escapes of json::Writer and ended by a newline. The answer is parsed
// as it arrives; its first JSON value counts and anything after it is
// ignored. Its "data" goes to the caller's decoder, and the first entry of a
// non-empty "errors" list becomes the error "graphql: <message>".
#pragma once

#include <boost/json/value.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/http/transport.h"
#include "base/json/codec.h"
#include "base/json/writer.h"

namespace calmora::graph::publicclient {

class GraphQLRequest {
 public:
  // `changes_nothing`: the document is a query, so the request may be sent
  // once more on a new connection; its operation says so.
  explicit GraphQLRequest(std::string query, bool changes_nothing = false)
      : query_(std::move(query)), changes_nothing_(changes_nothing) {}

  // Sets variable `name` to the JSON form of `value`, replacing any earlier
  // value. A null pointer or an empty optional is sent as null. A value
  // that cannot be encoded makes the request fail when it is run.
  template <typename T>
  void Var(std::string name, const T& value) {
    std::string encoded;
    json::Writer w(encoded);
    if constexpr (std::is_pointer_v<T>) {
      if (value == nullptr) {
        w.Null();
      } else {
        json::Encode(w, *value);
      }
    } else {
      json::Encode(w, value);
    }
    if (w.error()) {
      SetVar(std::move(name), Fail(*w.error()));
    } else {
      SetVar(std::move(name), std::move(encoded));
    }
  }

  // A file to upload; only a multipart body can carry files.
  void File(std::string field, std::string name, std::string content);

  // Extra header fields sent with the request.
  http::Headers& Header() { return header_; }

  const std::string& Query() const { return query_; }
  bool HasVars() const { return vars_.has_value(); }
  bool HasFiles() const { return !files_.empty(); }
  bool ChangesNothing() const { return changes_nothing_; }
  const http::Headers& header() const { return header_; }

  // The JSON body described above.
  Result<std::string> Body() const;

 private:
  void SetVar(std::string name, Result<std::string> encoded);

  struct Upload {
    std::string field, name, content;
  };
  std::string query_;
  bool changes_nothing_;
  // Encoded values by name; std::map keeps the names in byte order.
  std::optional<std::map<std::string, Result<std::string>>> vars_;
  std::vector<Upload> files_;
  http::Headers header_;
};

// What an answer's "data" is decoded into.
class DataSink {
 public:
  virtual ~DataSink() = default;

  // The one member of "data" to decode, matched exactly or ignoring ASCII
  // letter case; other members are skipped unread. Empty: the whole "data"
  // value goes to Value().
  virtual std::string_view Field() const { return {}; }

  // Whether a list held by the field is handed over one element at a time
  // as the answer arrives, so that only one element is ever held as a
  // parsed tree. BeginList() comes first, then Element() for each element.
  virtual bool ByElement() const { return false; }
  virtual Status BeginList() { return Ok(); }
  virtual Status Element(const boost::json::value& element) { return Ok(); }

  // Elements that are objects can instead be decoded straight from the
  // parser's events (json::EventDecoder), with no tree built for them:
  // NextRecord() gives the record for the next element, how events decode
  // into it and the empty record it starts from (json::EventDecoder::Start);
  // ElementDecoded() follows once it holds the whole element. An element
  // the event decoding gives up on (see events.h) comes to Element() as a
  // tree after all, and so does every element when NextRecord() gives no
  // record.
  struct Record {
    const json::ValueOps* ops = nullptr;
    void* out = nullptr;
    const void* from = nullptr;
  };
  virtual Record NextRecord() { return {}; }
  virtual Status ElementDecoded() { return Ok(); }

  // The field's value when it was not taken by element, or the whole data.
  // An answer without the field (or without data) makes no call.
  virtual Status Value(const boost::json::value& value) = 0;

  // The answer's length in bytes, when the server announces it before the
  // body arrives. Only a hint for sizing what the answer fills.
  virtual void AnswerSize(std::size_t bytes) {}

  // A sink for a part of the list: a run of whole elements from the middle
  // of a long answer's list, decoded on the receiving thread while the
  // parsing thread goes on with the elements before it (parse_ahead.h). It
  // gets BeginList() and then the part's elements as this sink would. Null
  // when the sink cannot take elements that way. Called on the receiving
  // thread while the parsing thread runs: it may only read what was settled
  // before the answer arrived.
  virtual std::unique_ptr<DataSink> Part() { return nullptr; }
  // The elements of `part` (made by Part()) come next in the list, after
  // those this sink has received so far. Called on the parsing thread.
  virtual void Join(DataSink& part) {}
};

// Receives the answer's whole "data" value (null when the answer has none).
using DataDecoder = std::function<Status(const boost::json::value& data)>;

class Runner {
 public:
  Runner(std::string endpoint, std::shared_ptr<http::Transport> client)
      : endpoint_(std::move(endpoint)), client_(std::move(client)) {}

  // Replaces the hook that receives the variables, the document, the
  // request headers and the raw answer, one text at a time. Empty: none.
  void SetLog(std::function<void(std::string_view)> log) { log_ = std::move(log); }

  // Sends `req` and hands the answer's data to `sink`. What the sink
  // received survives an error list in the answer.
  Status Run(const Context& ctx, const GraphQLRequest& req, DataSink& sink) const;

  // The same with the whole data value going to `decode`.
  Status Run(const Context& ctx, const GraphQLRequest& req, const DataDecoder& decode) const;

  // The same, decoding the data into a record by the codec's rules.
  template <typename T>
    requires(!std::is_base_of_v<DataSink, T> && !std::is_invocable_v<T&, const boost::json::value&>)
  Status Run(const Context& ctx, const GraphQLRequest& req, T& result) const {
    return Run(ctx, req, [&result](const boost::json::value& data) -> Status {
      return json::Decode(data, result);
    });
  }

  const std::string& endpoint() const { return endpoint_; }

 private:
  Status Send(const Context& ctx, const GraphQLRequest& req, DataSink& sink) const;

  std::string endpoint_;
  std::shared_ptr<http::Transport> client_;
  std::function<void(std::string_view)> log_;
  bool use_multipart_form_ = false;
};

}  // namespace calmora::graph::publicclient
