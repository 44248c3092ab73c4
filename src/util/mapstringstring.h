// MapStringString: a text-to-text map (user attributes, signed report URLs)
// that can also be absent; absent and empty are distinct. Its JSON form is
// an object whose members are all strings (null when absent), and its
// database form is that JSON text as bytes.
#pragma once

#include <boost/json/fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/error.h"
#include "base/json/writer.h"
#include "util/dynamic.h"
#include "util/validation.h"

namespace calmora::util {

class MapStringString {
 public:
  using Map = std::unordered_map<std::string, std::string>;

  // Absent.
  MapStringString() = default;
  MapStringString(Map m) : map_(std::move(m)) {}

  bool IsAbsent() const { return !map_.has_value(); }
  // The entries; nullptr when absent.
  const Map* entries() const { return map_ ? &*map_ : nullptr; }
  // The entries, made present (and empty) if the map was absent.
  Map& Mutable() { return map_ ? *map_ : map_.emplace(); }

  // The JSON object as bytes, members in ascending key order.
  Dynamic Value() const;
  // Reads bytes holding the JSON object (null makes the map absent); any
  // other kind of value fails with "<kind> is not a []byte". On failure the
  // map is unchanged.
  Status Scan(const Dynamic& v);

  void WriteJSON(json::Writer& w) const;
  // An object of strings replaces the map; null makes it absent. On
  // failure the map is unchanged.
  Status ReadJSON(const boost::json::value& v);

  friend bool operator==(const MapStringString&, const MapStringString&) = default;

 private:
  std::optional<Map> map_;
};

// Rules see a map: an absent one is blank, a present one (even empty) is
// judged by its database form and so is never blank.
Subject ValidationSubject(const MapStringString& m);

}  // namespace calmora::util
