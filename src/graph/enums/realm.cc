#include "graph/enums/realm.h"

namespace calmora::graph::realm {
namespace {

// Only ASCII letters are folded; every defined name is ASCII.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::vector<std::string> Realm::FlagValues() {
  std::vector<std::string> out;
  out.reserve(kEntries.size());
  for (const enums::Entry& e : kEntries) out.push_back(Lower(e.name));
  return out;
}

Status Realm::UnmarshalFlag(std::string_view text) {
  const std::string lower = Lower(text);
  for (const enums::Entry& e : kEntries) {
    if (Lower(e.name) == lower) {
      *this = Realm(e.value);
      return Ok();
    }
  }
  return Fail(Errorf("{} does not belong to Realm values", lower));
}

}  // namespace calmora::graph::realm
