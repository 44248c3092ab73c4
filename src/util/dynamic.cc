/*
 * Supplies the kind names for messages and the equality of dynamic values.
 */
#include "util/dynamic.h"

namespace calmora::util {

std::string_view Dynamic::KindName() const {
  switch (kind()) {
    case Kind::kNull:
      return "<nil>";
    case Kind::kBool:
      return "bool";
    case Kind::kInt:
      return "int64";
    case Kind::kFloat:
      return "float64";
    case Kind::kText:
      return "string";
    case Kind::kBytes:
      return "[]byte";
    case Kind::kList:
      return "list";
    case Kind::kMap:
      return "map";
  }
  return "unknown";
}

// Values of different kinds are unequal, even Int(1) and Float(1.0), or Text and Bytes holding the
// same characters.
bool operator==(const Dynamic& a, const Dynamic& b) { return a.repr_ == b.repr_; }

}  // namespace calmora::util
