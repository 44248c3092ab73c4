// Map: a JSON value tagged with the name of the record type it holds (the
// properties of a job, the configuration of a storage). Decode and
// DecodeOneOf turn the data into a typed record through the record codec, so
// a record's member list is the one description of how it is filled.
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>

#include "base/error.h"
#include "base/json/codec.h"
#include "util/dynamic.h"

namespace calmora::util {

namespace map_internal {

// The unqualified name of a type ("Storage" for calmora::graph::Storage).
std::string UnqualifiedName(const std::type_info& t);

template <typename T>
concept DeclaresTypeName = requires {
  { T::kTypeName } -> std::convertible_to<std::string_view>;
};

// "map: cannot decode <kind> into <type>" for data that is not an object.
Error NotAnObject(const boost::json::value& data, std::string_view type);

}  // namespace map_internal

// The name a record type is known by in Map.TypeName: its kTypeName when it
// declares one, else its unqualified class name.
template <typename T>
std::string RecordTypeName() {
  if constexpr (map_internal::DeclaresTypeName<T>) {
    return std::string(std::string_view(T::kTypeName));
  } else {
    return map_internal::UnqualifiedName(typeid(T));
  }
}

struct Map {
  std::string TypeName;     // the record type that Data holds
  boost::json::value Data;  // any JSON value

  static constexpr auto kMembers =
      std::make_tuple(json::Member("typeName", &Map::TypeName), json::Member("data", &Map::Data));

  // The GraphQL scalar: the JSON form and a line break. Data holding a
  // number that JSON cannot carry (an infinity) is refused.
  Status MarshalGQL(std::string& out) const;
  // The scalar is never read from GraphQL input: always fails with
  // "Map.UnmarshalGQL(<kind>) not implemented".
  Status UnmarshalGQL(const Dynamic& v);

  // The database value: the JSON form as bytes.
  Result<Dynamic> Value() const;
  // Reads bytes holding the JSON form; any other kind fails with
  // "<kind> is not a []byte". On failure the map may be partly filled.
  Status Scan(const Dynamic& v);

  // Fills `target` from Data, one member at a time, matching the record's
  // JSON member names (exactly, then without regard to letter case); the
  // member types read their own text forms. Null data fills nothing; data
  // that is not an object fails. On failure `target` keeps what was filled
  // before the fault.
  template <json::Record T>
  Status Decode(T& target) const {
    if (Data.is_null()) return Ok();
    if (!Data.is_object()) return Fail(map_internal::NotAnObject(Data, RecordTypeName<T>()));
    return json::Decode(Data, target);
  }

  // Picks among the alternatives of `out` (after std::monostate) the first
  // record type whose RecordTypeName equals TypeName exactly, makes a new
  // record of it in `out` and fills it with Decode, returning Decode's
  // result. When no type matches, `out` holds std::monostate and the result
  // is success. An empty TypeName is refused with
  // "m.TypeName must exist in order to call DecodeOneOf": it comes from
  // data, so it must not stop the program.
  template <json::Record... Ts>
  Status DecodeOneOf(std::variant<std::monostate, Ts...>& out) const {
    out.template emplace<std::monostate>();
    if (TypeName.empty()) return Fail("m.TypeName must exist in order to call DecodeOneOf");
    Status result = Ok();
    const bool found = (TryDecodeAs<Ts>(out, result) || ...);
    (void)found;
    return result;
  }

  friend bool operator==(const Map&, const Map&) = default;

 private:
  template <typename T, typename V>
  bool TryDecodeAs(V& out, Status& result) const {
    if (RecordTypeName<T>() != TypeName) return false;
    result = Decode(out.template emplace<T>());
    return true;
  }
};

// Writes a JSON value in the general value format of the program's text
// forms: objects as map[key:value ...] in ascending key order, arrays as
// [a b], texts as they are, numbers in decimal, null as <nil>.
void AppendGeneralValue(std::string& out, const boost::json::value& v);

}  // namespace calmora::util

// Compiled once, in util/map.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::util::Map)
