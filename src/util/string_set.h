// StringSet: a set of texts with exact (case-sensitive) membership. The
// storage is made on the first insertion, so a set may have no storage
// (never filled) or be empty. A set without storage also stands for an
// absent set: every operation treats the two alike, and operations whose
// result is "absent" return a set without storage.
#pragma once

#include <boost/json/fwd.hpp>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "base/json/writer.h"
#include "util/validation.h"

namespace calmora::util {

class StringSet;
StringSet NewStringSet(std::span<const std::string> texts);
StringSet NewStringSet(std::initializer_list<std::string_view> texts = {});

class StringSet {
 public:
  // Without storage.
  StringSet() = default;

  // Inserts s, making the storage if needed.
  void Add(std::string s);
  bool Has(std::string_view s) const;
  // True when s was a member.
  bool Remove(std::string_view s);
  std::size_t Size() const;
  bool HasStorage() const { return set_.has_value(); }

  // All members in no particular order; absent for a set without storage,
  // empty for an empty set with storage.
  std::optional<std::vector<std::string>> Elements() const;

  // Without storage when this set has none.
  StringSet Copy() const;
  // The other's copy when this set has no storage, this one's copy when the
  // other has none, else this set with every member of the other added.
  StringSet Union(const StringSet& other) const;
  // Without storage when either has none; else the members of this set
  // that the other has.
  StringSet Intersect(const StringSet& other) const;
  // Without storage when this set has none; this set's copy when the other
  // has none; else the members of this set that the other lacks.
  StringSet Difference(const StringSet& other) const;

  // A JSON array of the members in no particular order; null without storage.
  std::string MarshalJSON() const;
  // Takes a JSON array of strings (null counts as no members) and replaces
  // the storage with a new one holding them. On failure the set is unchanged.
  Status UnmarshalJSON(std::string_view json);
  void WriteJSON(json::Writer& w) const;
  Status ReadJSON(const boost::json::value& v);

 private:
  friend StringSet NewStringSet(std::span<const std::string> texts);
  friend StringSet NewStringSet(std::initializer_list<std::string_view> texts);

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Set = std::unordered_set<std::string, Hash, std::equal_to<>>;

  std::optional<Set> set_;
};

// NewStringSet: a set with storage holding the given texts (duplicates
// collapse), declared above.

// Rules see a set: blank without storage or without members.
Subject ValidationSubject(const StringSet& s);

}  // namespace calmora::util
