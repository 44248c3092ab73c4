// A small metrics layer: counter and histogram families with labels, a
// registry, and the registry's text in the exposition format that metric
// scrapers and push gateways read (version 0.0.4).
//
// A family has a name, a help text and label names; each combination of
// label values gets its own child metric on first use. Updates are safe from
// any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace calmora::trace {

class Counter {
 public:
  void Inc() { Add(1); }
  // Negative amounts are a programming error; they are ignored.
  void Add(double v) {
    if (v >= 0) value_.fetch_add(v, std::memory_order_relaxed);
  }
  double Value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<double> value_{0};
};

class Histogram {
 public:
  // `upper_bounds` ascending; an implicit +Inf bucket follows them.
  explicit Histogram(const std::vector<double>& upper_bounds);

  void Observe(double v);

  std::uint64_t Count() const { return count_.load(std::memory_order_relaxed); }
  double Sum() const { return sum_.load(std::memory_order_relaxed); }
  // Observations at or below each upper bound (not cumulative).
  std::uint64_t BucketCount(std::size_t i) const {
    return buckets_[i].load(std::memory_order_relaxed);
  }

 private:
  const std::vector<double>& bounds_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> buckets_;
  std::atomic<std::uint64_t> count_{0};
  std::atomic<double> sum_{0};
};

// One metric family in a registry.
class Collector {
 public:
  virtual ~Collector() = default;
  virtual const std::string& Name() const = 0;
  virtual const std::vector<std::string>& LabelNames() const = 0;
  // Appends the family in the exposition format; nothing while it has no
  // child.
  virtual void WriteText(std::string& out) const = 0;
};

namespace detail {

// Children by label values, shared by both family kinds.
template <typename Metric>
class Children {
 public:
  // Stops the program when the number of values differs from the labels:
  // the call site is wrong, not the data.
  Metric& Get(const std::string& family, std::size_t labels,
              std::initializer_list<std::string_view> values,
              const std::function<std::unique_ptr<Metric>()>& make);

  // Children in ascending order of their label values.
  template <typename F>
  void ForEach(F f) const {
    std::lock_guard lock(mu_);
    for (const auto& [values, metric] : children_) f(values, *metric);
  }

 private:
  mutable std::mutex mu_;
  std::map<std::vector<std::string>, std::unique_ptr<Metric>> children_;
};

[[noreturn]] void LabelCountMismatch(const std::string& family, std::size_t want, std::size_t got);

template <typename Metric>
Metric& Children<Metric>::Get(const std::string& family, std::size_t labels,
                              std::initializer_list<std::string_view> values,
                              const std::function<std::unique_ptr<Metric>()>& make) {
  if (values.size() != labels) LabelCountMismatch(family, labels, values.size());
  std::vector<std::string> key(values.begin(), values.end());
  std::lock_guard lock(mu_);
  auto& slot = children_[std::move(key)];
  if (!slot) slot = make();
  return *slot;
}

}  // namespace detail

class CounterVec final : public Collector {
 public:
  CounterVec(std::string name, std::string help, std::vector<std::string> label_names);

  Counter& WithLabelValues(std::initializer_list<std::string_view> values);

  const std::string& Name() const override { return name_; }
  const std::vector<std::string>& LabelNames() const override { return labels_; }
  void WriteText(std::string& out) const override;

 private:
  std::string name_, help_;
  std::vector<std::string> labels_;
  detail::Children<Counter> children_;
};

class HistogramVec final : public Collector {
 public:
  HistogramVec(std::string name, std::string help, std::vector<std::string> label_names,
               std::vector<double> upper_bounds);

  Histogram& WithLabelValues(std::initializer_list<std::string_view> values);

  const std::string& Name() const override { return name_; }
  const std::vector<std::string>& LabelNames() const override { return labels_; }
  void WriteText(std::string& out) const override;

 private:
  std::string name_, help_;
  std::vector<std::string> labels_;
  std::vector<double> bounds_;
  detail::Children<Histogram> children_;
};

class Registry {
 public:
  // Fails when the name or a label name is not valid, or when a collector of
  // that name is already registered.
  Status Register(std::shared_ptr<Collector> collector);

  // Every family, in ascending order of names.
  std::string Text() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<Collector>, std::less<>> collectors_;
};

// The content type of Registry::Text().
inline constexpr std::string_view kTextContentType = "text/plain; version=0.0.4; charset=utf-8";

// A number as the exposition format writes it: shortest round-trip digits,
// exponent form from 1e+06 up and below 1e-04, "+Inf", "-Inf", "NaN".
std::string FormatValue(double v);

}  // namespace calmora::trace
