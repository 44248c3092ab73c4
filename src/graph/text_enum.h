// The one implementation behind every text enumeration: the value is its
// name as text, any text can be held, and validity is a separate test. A
// text enumeration is a class deriving from TextEnum<Self> that declares
// kTypeName and kNames (the defined names, in schema order).
//
// In JSON these are plain strings, never checked; only the GraphQL input
// form refuses undefined names.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/json/writer.h"
#include "util/dynamic.h"

namespace boost::json {
class value;
}

namespace calmora::graph {

namespace textenum {
bool IsDefined(std::span<const std::string_view> names, std::string_view text);
void MarshalGQL(std::string_view text, std::string& out);
Status UnmarshalGQL(std::string_view type_name, std::span<const std::string_view> names,
                    const util::Dynamic& d, std::string& text);
Status ReadJSON(std::string_view type_name, const boost::json::value& v, std::string& text);
}  // namespace textenum

// A defined name of the enumeration Self, usable as a constant.
template <class Self>
struct TextEnumConst {
  std::string_view text;
};

template <class Self>
class TextEnum {
 public:
  TextEnum() = default;
  explicit TextEnum(std::string text) : text_(std::move(text)) {}
  TextEnum(TextEnumConst<Self> c) : text_(c.text) {}  // NOLINT: constants convert implicitly

  const std::string& String() const { return text_; }
  // True when the text is one of the defined names, exactly.
  bool IsValid() const { return textenum::IsDefined(Self::kNames, text_); }

  // GraphQL: the quoted text. Reading a non-text fails and changes nothing;
  // an undefined name is stored and then refused.
  void MarshalGQL(std::string& out) const { textenum::MarshalGQL(text_, out); }
  Status UnmarshalGQL(const util::Dynamic& d) {
    return textenum::UnmarshalGQL(Self::kTypeName, Self::kNames, d, text_);
  }

  // JSON: the text as it is. A null keeps the previous text.
  void WriteJSON(json::Writer& w) const { w.String(text_); }
  Status ReadJSON(const boost::json::value& v) {
    return textenum::ReadJSON(Self::kTypeName, v, text_);
  }
  Status ReadJSONString(std::string_view s) {
    text_.assign(s.data(), s.size());
    return Ok();
  }

  friend bool operator==(const Self& a, const Self& b) { return a.String() == b.String(); }
  friend bool operator==(const Self& a, TextEnumConst<Self> b) { return a.String() == b.text; }

 private:
  std::string text_;
};

}  // namespace calmora::graph
