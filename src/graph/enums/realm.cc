/*
 * Converts realms to and from lower-case flag text by walking the entry table, so a realm added
 * there is listed and accepted without changes here.
 */
#include "graph/enums/realm.h"

#include "base/ascii.h"

namespace calmora::graph::realm {
std::vector<std::string> Realm::FlagValues() {
  std::vector<std::string> out;
  out.reserve(kEntries.size());
  for (const enums::Entry& e : kEntries) out.push_back(LowerASCII(e.name));
  return out;
}

Status Realm::UnmarshalFlag(std::string_view text) {
  const std::string lower = LowerASCII(text);
  for (const enums::Entry& e : kEntries) {
    if (LowerASCII(e.name) == lower) {
      *this = Realm(e.value);
      return Ok();
    }
  }
  // The message shows the lower-cased text: "Foo" is reported as "foo".
  return Fail(Errorf("{} does not belong to Realm values", lower));
}

}  // namespace calmora::graph::realm
