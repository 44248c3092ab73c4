// The realm an authenticated principal belongs to, with its command-line
// flag form (lower-case names, matched without regard to case).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "graph/enums/int_enum.h"

namespace calmora::graph::realm {

class Realm : public enums::IntEnum<Realm> {
 public:
  static constexpr std::string_view kTypeName = "Realm";
  static constexpr auto kEntries =
      enums::Consecutive({"Unspecified", "System", "Employee", "Customer", "Automation", "Studio"});

  using IntEnum::IntEnum;
  bool IsARealm() const { return IsA(); }

  bool IsOneOf(std::initializer_list<Realm> realms) const {
    for (Realm r : realms) {
      if (r == *this) return true;
    }
    return false;
  }

  // The lower-case names of all values, in value order.
  static std::vector<std::string> FlagValues();

  // Matches the lower-cased text against the lower-cased names in value
  // order. On a miss the value is left unchanged.
  Status UnmarshalFlag(std::string_view text);
};

inline constexpr Realm Unspecified = Realm::Named("Unspecified");
inline constexpr Realm System = Realm::Named("System");
inline constexpr Realm Employee = Realm::Named("Employee");
inline constexpr Realm Customer = Realm::Named("Customer");
inline constexpr Realm Automation = Realm::Named("Automation");
inline constexpr Realm Studio = Realm::Named("Studio");

}  // namespace calmora::graph::realm
