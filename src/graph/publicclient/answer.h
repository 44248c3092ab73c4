// Reading a GraphQL answer as it arrives: the body is fed to an incremental
// parser chunk by chunk, its first JSON value counts, "errors" is decoded,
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
#include "graph/publicclient/data_sink.h"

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

  // The next chunk of the body. False once nothing more is wanted: the
  // answer failed, or it is complete and what follows it has grown too long.
  // Nothing here throws: what the JSON parser or the sink throws (a failed
  // allocation, on either) is the answer's error.
  bool Feed(std::string_view chunk);

  // Success once the body has ended with a complete, decoded value. Errors
  // are the parser's (with the byte offset where it stopped) or the sink's.
  Status Finish();

  // Whether the parser stands between two elements of the sink's list, just
  // after the comma that separates them: where a part of the list decoded
  // apart (DecodePart) can take the place of the text that follows.
  bool BetweenElements() const;
  // `bytes` of the answer are a part of the list that `part` (from the
  // sink's Part()) has decoded: its elements join the sink's, and the
  // parser goes on after them as if it had read them. Only between
  // elements. The sink's Join may throw (an allocation that fails), which
  // the parse-ahead catches at its thread's edge.
  void Skip(std::size_t bytes, DataSink& part);
  // The hand-over of a part of the list: `text` is skipped for `part`
  // when `part` holds it decoded apart and the parser stands between
  // elements, and fed as any chunk otherwise (null `part`: it was not
  // decoded, or not whole). What Feed returns.
  bool Take(std::string_view text, DataSink* part);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The first place in `text` at or after `from` where an element of a list
// of objects may begin: an opening brace after a comma after a closing
// brace, only blanks between them (npos: none). A guess only: the brace
// may lie in a string or a deeper value, which the parsers find out.
std::size_t FindElementStart(std::string_view text, std::size_t from);

// Decodes a part of a list's elements apart from the rest of the answer
// into `part` (a sink's Part()), as the part arrives. The part must
// begin where an element begins, and holds nothing but whole elements with
// the commas between them, each decoded by the rules of the answer's list:
// anything else (an error, the list's end, a text that was not at the
// list's level after all) fails it, and the part is worthless.
class PartParser {
 public:
  explicit PartParser(DataSink& part);
  ~PartParser();
  PartParser(const PartParser&) = delete;
  PartParser& operator=(const PartParser&) = delete;

  // The next text of the part; false once it has failed.
  bool Feed(std::string_view text);
  // Whether the part can end here: after a comma between two elements.
  bool BetweenElements() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// A whole part at once: true when `text` is one that can end where it
// ends (such a part runs between two places that FindElementStart gives).
bool DecodePart(DataSink& part, std::string_view text);

}  // namespace calmora::graph::publicclient
