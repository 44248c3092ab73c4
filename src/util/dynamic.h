// Dynamic: a dynamically typed value, the form in which GraphQL input values
// and database column values reach the types that read themselves from them
// (identifiers, enumerations). It holds null, a boolean, a 64-bit integer, a
// floating point number, a text, a byte string, a list or a map.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace calmora::util {

class Dynamic {
 public:
  enum class Kind { kNull, kBool, kInt, kFloat, kText, kBytes, kList, kMap };
  using List = std::vector<Dynamic>;
  using Map = std::map<std::string, Dynamic, std::less<>>;

  // Null.
  Dynamic() = default;

  // Named constructors only: implicit conversions would turn a string
  // literal into a boolean.
  static Dynamic Null() { return Dynamic(); }
  static Dynamic Bool(bool b) { return Dynamic(Repr(std::in_place_index<1>, b)); }
  static Dynamic Int(std::int64_t i) { return Dynamic(Repr(std::in_place_index<2>, i)); }
  static Dynamic Float(double d) { return Dynamic(Repr(std::in_place_index<3>, d)); }
  static Dynamic Text(std::string s) { return Dynamic(Repr(std::in_place_index<4>, std::move(s))); }
  static Dynamic Bytes(std::string b) {
    return Dynamic(Repr(std::in_place_index<5>, ByteString{std::move(b)}));
  }
  static Dynamic MakeList(List l) { return Dynamic(Repr(std::in_place_index<6>, std::move(l))); }
  static Dynamic MakeMap(Map m) { return Dynamic(Repr(std::in_place_index<7>, std::move(m))); }

  Kind kind() const { return static_cast<Kind>(repr_.index()); }
  bool IsNull() const { return kind() == Kind::kNull; }

  // Each accessor returns nullptr when the value is of another kind.
  const bool* AsBool() const { return std::get_if<1>(&repr_); }
  const std::int64_t* AsInt() const { return std::get_if<2>(&repr_); }
  const double* AsFloat() const { return std::get_if<3>(&repr_); }
  const std::string* AsText() const { return std::get_if<4>(&repr_); }
  const std::string* AsBytes() const {
    const ByteString* b = std::get_if<5>(&repr_);
    return b ? &b->data : nullptr;
  }
  const List* AsList() const { return std::get_if<6>(&repr_); }
  const Map* AsMap() const { return std::get_if<7>(&repr_); }

  // The name of the value's kind as messages show it: "<nil>", "bool",
  // "int64", "float64", "string", "[]byte", "list", "map".
  std::string_view KindName() const;

  friend bool operator==(const Dynamic& a, const Dynamic& b);

 private:
  struct ByteString {
    std::string data;
    friend bool operator==(const ByteString&, const ByteString&) = default;
  };
  using Repr =
      std::variant<std::monostate, bool, std::int64_t, double, std::string, ByteString, List, Map>;
  explicit Dynamic(Repr r) : repr_(std::move(r)) {}

  Repr repr_;
};

}  // namespace calmora::util
