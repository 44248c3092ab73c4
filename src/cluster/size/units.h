// MilliUnit: the size of a cluster in thousandths of a unit, with the node
// layout derived from it (leaf height, count and storage, aggregator height
// and storage), its validity rules and its GraphQL scalar form.
#pragma once

#include <boost/json/value.hpp>
#include <compare>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/json/writer.h"
#include "cluster/size/types.h"
#include "util/dynamic.h"
#include "util/validation.h"

namespace calmora::cluster::size {

class MilliUnit {
 public:
  constexpr MilliUnit() = default;
  // Deliberately implicit: a MilliUnit is an integer count and is written as one.
  constexpr MilliUnit(std::int64_t value) : value_(value) {}

  constexpr std::int64_t value() const { return value_; }

  // "<value> milliunits".
  std::string String() const;
  // The size in whole units (250 gives 0.25).
  double Units() const;
  // Height of one leaf node.
  size::Height Height() const;
  // Number of leaf nodes before redundancy.
  std::int64_t Count() const;
  // Storage of one leaf node.
  StorageGB LeafStorage() const;
  // Height of one aggregator node.
  size::Height AggHeight() const;
  // Storage of one aggregator node.
  StorageGB AggStorage() const;
  // True exactly for the three sizes below two units: 250, 500 and 1000.
  bool IsSmallSize() const;

  // A valid size is 250, 500, 1000 or a multiple of 1000 up to 64000.
  Status Validate() const;

  // The GraphQL scalar: the decimal value without quotes.
  void MarshalGQL(std::string& out) const;

  // Reads the GraphQL scalar: a text is parsed as a 32-bit decimal integer
  // (on failure the value becomes 0 and the parser's error is returned), an
  // integer is taken as it is; then the value is kept and Validate's result
  // returned, so an invalid size stays stored. Any other kind sets 0 and
  // fails with "<kind> is not an int".
  Status UnmarshalGQL(const util::Dynamic& v);

  // JSON form: a plain integer.
  void WriteJSON(json::Writer& w) const;
  Status ReadJSON(const boost::json::value& v);

  friend constexpr auto operator<=>(MilliUnit, MilliUnit) = default;

 private:
  std::int64_t value_ = 0;
};

// Rules judge a MilliUnit as the integer it is.
util::Subject ValidationSubject(const MilliUnit& m);

}  // namespace calmora::cluster::size
