// What tests of command lines print about the arguments of a case.
#pragma once

#include <string>
#include <vector>

namespace calmora::cmdline::testing_args {

// Each argument in angle brackets, so that empty and blank ones show.
inline std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += "<" + s + ">";
  return out;
}

}  // namespace calmora::cmdline::testing_args
