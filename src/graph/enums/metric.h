// Metrics of book-keeping amounts: anything that names a usage metric kind,
// and ComputeUsage, an amount of compute usage that travels in GraphQL as the
// name of its kind.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "graph/enums/usagemetrickind.h"
#include "util/dynamic.h"

namespace calmora::graph::metric {

template <class T>
concept Metric = requires(const T& t) {
  { t.Metric() } -> std::same_as<usagemetrickind::Enum>;
};

class ComputeUsage {
 public:
  constexpr ComputeUsage() = default;
  constexpr explicit ComputeUsage(std::int64_t v) : v_(v) {}

  constexpr std::int64_t Int() const { return v_; }
  constexpr usagemetrickind::Enum Metric() const { return usagemetrickind::Enum(v_); }

  void MarshalGQL(std::string& out) const { Metric().MarshalGQL(out); }
  // Reads a usage metric kind's name, as the kind's Scan does.
  Status UnmarshalGQL(const util::Dynamic& d) {
    usagemetrickind::Enum kind(v_);
    Status st = kind.Scan(d);
    v_ = kind.Int();
    return st;
  }

  friend constexpr bool operator==(ComputeUsage, ComputeUsage) = default;

 private:
  std::int64_t v_ = 0;
};

}  // namespace calmora::graph::metric
