// Reading JSON text into Boost.JSON values: the first value of a text, with a
// nesting limit, and errors as values. The record codec (codec.h) decodes
// the values into records.
#pragma once

#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>
#include <cstddef>
#include <exception>
#include <string_view>

#include "base/error.h"

namespace calmora::json {

// Deeper nesting than this is refused while parsing: no answer of the
// service comes near it, and it keeps every later recursive walk over the
// value within a small, fixed stack.
inline constexpr std::size_t kMaxDepth = 1000;

// Parses the first JSON value of `text` and ignores whatever follows it.
// Strings must be valid UTF-8. Empty or truncated input gives "unexpected
// end of JSON input"; other faults name the byte offset where they were
// found. Of member names given more than once in an object, the object
// keeps the last value in the first one's place; the earlier values are let
// go of as the later ones are read. The tree's memory comes from `sp`.
Result<boost::json::value> ParseFirstValue(std::string_view text, boost::json::storage_ptr sp = {});

// The error that an exception met in handling JSON becomes: "json: " and
// the text ErrorFrom gives it ("json: out of memory" for an allocation).
Error JSONErrorFrom(const std::exception& e);

// The kind of a value as error messages name it: "string", "number",
// "bool", "array", "object" or "null".
std::string_view KindName(const boost::json::value& v);

}  // namespace calmora::json
