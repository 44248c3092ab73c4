#include "base/json/reader.h"

#include <fmt/core.h>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/parse_options.hpp>
#include <string>
#include <utility>
#include <vector>

namespace calmora::json {

namespace {

// Builds the tree as the parser reports it, each value straight into its
// container. A member whose name the object already holds replaces the
// earlier value in its place at once, so an object of many repeated names
// holds one value for each name, not every value until its end.
class TreeBuilder {
 public:
  static constexpr std::size_t max_array_size = boost::json::array::max_size();
  static constexpr std::size_t max_object_size = boost::json::object::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();

  explicit TreeBuilder(boost::json::storage_ptr sp) : sp_(std::move(sp)), root_(sp_) {}

  boost::json::value Release() { return std::move(root_); }

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  bool on_object_begin(boost::json::error_code&) {
    open_.push_back(&Place(boost::json::object(sp_)));
    return true;
  }
  bool on_object_end(std::size_t, boost::json::error_code&) { return open_.pop_back(), true; }
  bool on_array_begin(boost::json::error_code&) {
    open_.push_back(&Place(boost::json::array(sp_)));
    return true;
  }
  bool on_array_end(std::size_t, boost::json::error_code&) { return open_.pop_back(), true; }
  bool on_key_part(std::string_view s, std::size_t, boost::json::error_code&) {
    key_.append(s);
    return true;
  }
  bool on_key(std::string_view s, std::size_t, boost::json::error_code&) {
    key_.append(s);
    return true;
  }
  bool on_string_part(std::string_view s, std::size_t, boost::json::error_code&) {
    text_.append(s);
    return true;
  }
  bool on_string(std::string_view s, std::size_t, boost::json::error_code&) {
    if (text_.empty()) {
      Place(boost::json::string(s, sp_));
    } else {
      text_.append(s);
      Place(boost::json::string(text_, sp_));
      text_.clear();
    }
    return true;
  }
  bool on_number_part(std::string_view, boost::json::error_code&) { return true; }
  bool on_int64(std::int64_t v, std::string_view, boost::json::error_code&) {
    return Place(boost::json::value(v, sp_)), true;
  }
  bool on_uint64(std::uint64_t v, std::string_view, boost::json::error_code&) {
    return Place(boost::json::value(v, sp_)), true;
  }
  bool on_double(double v, std::string_view, boost::json::error_code&) {
    return Place(boost::json::value(v, sp_)), true;
  }
  bool on_bool(bool v, boost::json::error_code&) { return Place(boost::json::value(v, sp_)), true; }
  bool on_null(boost::json::error_code&) { return Place(boost::json::value(nullptr, sp_)), true; }
  bool on_comment_part(std::string_view, boost::json::error_code&) { return true; }
  bool on_comment(std::string_view, boost::json::error_code&) { return true; }

 private:
  // Puts a value where the parser stands: the root, the end of the open
  // array, or the open object under the member name just read (over an
  // earlier value of that name, in its place, as a parsed object keeps the
  // last of equal names where the first stood).
  boost::json::value& Place(boost::json::value v) {
    if (open_.empty()) return root_ = std::move(v);
    boost::json::value& in = *open_.back();
    if (boost::json::array* a = in.if_array()) return a->emplace_back(std::move(v));
    boost::json::value& placed =
        in.get_object().insert_or_assign(key_, std::move(v)).first->value();
    key_.clear();
    return placed;
  }

  boost::json::storage_ptr sp_;
  boost::json::value root_;
  // The containers being filled, outermost first; each lies in the one
  // before it, which grows only once it is back on top.
  std::vector<boost::json::value*> open_;
  std::string key_;   // the member name being read, from its pieces
  std::string text_;  // a string being read, from its pieces
};

}  // namespace

Result<boost::json::value> ParseFirstValue(std::string_view text, boost::json::storage_ptr sp) {
  try {
    boost::json::parse_options opt;
    opt.max_depth = kMaxDepth;
    boost::json::basic_parser<TreeBuilder> p(opt, std::move(sp));
    boost::json::error_code ec;
    const std::size_t used = p.write_some(true, text.data(), text.size(), ec);
    // A top-level number is only complete once the parser knows that no
    // digit follows; finishing tells it so.
    if (!ec && !p.done()) p.write_some(false, nullptr, 0, ec);
    if (ec) {
      if (ec == boost::json::error::incomplete) return Fail("unexpected end of JSON input");
      if (ec == boost::json::error::too_deep) {
        return Fail(Errorf("json: nesting deeper than {} levels (at byte {})", kMaxDepth, used));
      }
      return Fail(Errorf("json: {} (at byte {})", ec.message(), used));
    }
    return p.handler().Release();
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
