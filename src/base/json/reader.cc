#include "base/json/reader.h"

#include <fmt/core.h>

#include <boost/json/error.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/stream_parser.hpp>

namespace calmora::json {

Result<boost::json::value> ParseFirstValue(std::string_view text) {
  try {
    boost::json::parse_options opt;
    opt.max_depth = kMaxDepth;
    boost::json::stream_parser p(
        boost::json::make_shared_resource<boost::json::monotonic_resource>(), opt);
    boost::json::error_code ec;
    const std::size_t used = p.write_some(text.data(), text.size(), ec);
    // A top-level number is only complete once the parser knows that no
    // digit follows; finish() tells it so.
    if (!ec && !p.done()) p.finish(ec);
    if (ec) {
      if (ec == boost::json::error::incomplete) return Fail("unexpected end of JSON input");
      if (ec == boost::json::error::too_deep) {
        return Fail(Errorf("json: nesting deeper than {} levels (at byte {})", kMaxDepth, used));
      }
      return Fail(Errorf("json: {} (at byte {})", ec.message(), used));
    }
    return p.release();
  } catch (const std::exception& e) {
    return Fail(JSONErrorFrom(e));
  }
}

Error JSONErrorFrom(const std::exception& e) { return Error::Wrap("json", ErrorFrom(e)); }

std::string_view KindName(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::string:
      return "string";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
      return "number";
    case boost::json::kind::bool_:
      return "bool";
    case boost::json::kind::array:
      return "array";
    case boost::json::kind::object:
      return "object";
    case boost::json::kind::null:
      break;
  }
  return "null";
}

}  // namespace calmora::json
