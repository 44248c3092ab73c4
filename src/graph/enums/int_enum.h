// The one implementation behind every integer enumeration of the domain
// model. An enumeration is a small class deriving from IntEnum<Self> that
// declares its type name (kTypeName) and its value names (kEntries), plus any
// extras of its own; text, JSON, database and GraphQL forms come from here.
// Its constants are defined by name (Self::Named), never by number.
//
// The tables are constant data: nothing is built when the program starts.
// Name lookups scan the table, which is short.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json/writer.h"
#include "util/dynamic.h"

namespace boost::json {
class value;
}

namespace calmora::graph::enums {

struct Entry {
  std::int64_t value;
  std::string_view name;
};

// Entries for names that take the values 0, 1, 2, ... in order.
template <std::size_t N>
constexpr std::array<Entry, N> Consecutive(const std::string_view (&names)[N]) {
  std::array<Entry, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = Entry{static_cast<std::int64_t>(i), names[i]};
  return out;
}

constexpr bool IsDense(std::span<const Entry> entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].value != static_cast<std::int64_t>(i)) return false;
  }
  return true;
}

struct Table {
  std::string_view type_name;
  std::span<const Entry> entries;
  bool dense;  // entries[i].value == i, so a value indexes its name
};

// The shared operations, on a table and the integer they act upon. Each
// failure leaves `v` as the corresponding public operation documents.
std::optional<std::string_view> NameOf(const Table& t, std::int64_t v);
std::string String(const Table& t, std::int64_t v);
std::optional<std::int64_t> Lookup(const Table& t, std::string_view name);
Status UnmarshalText(const Table& t, std::string_view text, std::int64_t& v);
Status UnmarshalJSON(const Table& t, std::string_view json, std::int64_t& v);
Status ReadJSON(const Table& t, const boost::json::value& json, std::int64_t& v);
Status Scan(const Table& t, const util::Dynamic& d, std::int64_t& v);
void MarshalGQL(const Table& t, std::int64_t v, std::string& out);
void WriteJSON(const Table& t, std::int64_t v, json::Writer& w);

template <class Self>
inline constexpr Table kTableOf{Self::kTypeName, Self::kEntries, IsDense(Self::kEntries)};

template <class Self>
class IntEnum {
 public:
  // Enumerations without a GraphQL form set this to false in Self.
  static constexpr bool kGraphQL = true;

  constexpr IntEnum() = default;
  constexpr explicit IntEnum(std::int64_t v) : v_(v) {}

  constexpr std::int64_t Int() const { return v_; }

  // The value of the entry named `name`: an enumeration defines its
  // constants through this, so that their numbers come from kEntries alone.
  // A name the table lacks does not compile.
  static consteval Self Named(std::string_view name) {
    for (const Entry& e : Self::kEntries) {
      if (e.name == name) return Self(e.value);
    }
    throw "no entry of that name in the enumeration's table";
  }

  // The value's name, or "Type(n)" for an integer without one.
  std::string String() const { return enums::String(kTableOf<Self>, v_); }
  // Whether the value is one of the defined ones.
  bool IsA() const { return NameOf(kTableOf<Self>, v_).has_value(); }

  // JSON: the name as a string. Reading a non-string fails and leaves the
  // value; reading an undefined name (null counts as the empty name) fails
  // and sets 0.
  std::string MarshalJSON() const;
  Status UnmarshalJSON(std::string_view json) {
    return enums::UnmarshalJSON(kTableOf<Self>, json, v_);
  }
  void WriteJSON(json::Writer& w) const { enums::WriteJSON(kTableOf<Self>, v_, w); }
  Status ReadJSON(const boost::json::value& v) { return enums::ReadJSON(kTableOf<Self>, v, v_); }
  Status ReadJSONString(std::string_view s) { return UnmarshalText(s); }

  // Text: exact name lookup; an undefined name sets 0.
  std::string MarshalText() const { return String(); }
  Status UnmarshalText(std::string_view text) {
    return enums::UnmarshalText(kTableOf<Self>, text, v_);
  }

  // Database value: the name. Scan accepts a text or a byte string; null is
  // accepted and changes nothing; every failure leaves the value unchanged.
  util::Dynamic Value() const { return util::Dynamic::Text(String()); }
  Status Scan(const util::Dynamic& d) { return enums::Scan(kTableOf<Self>, d, v_); }

  // GraphQL scalar: the quoted name; read exactly as Scan reads.
  void MarshalGQL(std::string& out) const
    requires Self::kGraphQL
  {
    enums::MarshalGQL(kTableOf<Self>, v_, out);
  }
  Status UnmarshalGQL(const util::Dynamic& d)
    requires Self::kGraphQL
  {
    return Scan(d);
  }

  friend constexpr bool operator==(const Self& a, const Self& b) { return a.Int() == b.Int(); }
  friend constexpr auto operator<=>(const Self& a, const Self& b) { return a.Int() <=> b.Int(); }

 private:
  std::int64_t v_ = 0;
};

template <class Self>
std::string IntEnum<Self>::MarshalJSON() const {
  std::string out;
  json::AppendString(out, String());
  return out;
}

}  // namespace calmora::graph::enums
