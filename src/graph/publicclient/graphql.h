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
#include "graph/publicclient/data_sink.h"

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
