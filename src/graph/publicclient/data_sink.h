// The meeting point of the reading of an answer (answer.h, parse_ahead.h)
// and what the caller makes of its data: a record through the codec
// (graphql.h), or a list handed over element by element (client.h).
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "base/json/events.h"

namespace calmora::graph::publicclient {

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

}  // namespace calmora::graph::publicclient
