// The compact text form of a span of time used in trace lines: "1h2m3.5s",
// "1m30s", "250ms", "1.5µs", "42ns", "0s".
#pragma once

#include <chrono>
#include <string>

namespace calmora::trace {

std::string FormatSpan(std::chrono::nanoseconds span);

}  // namespace calmora::trace
