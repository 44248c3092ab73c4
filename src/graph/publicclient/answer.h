// Reading a GraphQL answer as it arrives: the body is fed to an incremental
// parser piece by piece, its first JSON value counts, "errors" is decoded,
// and "data" (or its one wanted field, or that field's list element by
// element) goes to the caller's DataSink. Used by the Runner (graphql.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/codec.h"
#include "graph/publicclient/graphql.h"

namespace calmora::graph::publicclient {

// One entry of an answer's "errors" list; its other members are ignored.
struct GraphQLError {
  std::string Message;
  static constexpr auto kMembers = std::make_tuple(json::Member("message", &GraphQLError::Message));
};

class AnswerParser {
 public:
  AnswerParser(DataSink& sink, std::vector<GraphQLError>& errors);
  ~AnswerParser();
  AnswerParser(const AnswerParser&) = delete;
  AnswerParser& operator=(const AnswerParser&) = delete;

  // The next piece of the body. False once nothing more is wanted: the
  // answer failed, or it is complete and what follows it has grown too long.
  bool Feed(std::string_view piece);

  // Success once the body has ended with a complete, decoded value. Errors
  // are the parser's (with the byte offset where it stopped) or the sink's.
  Status Finish();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace calmora::graph::publicclient
