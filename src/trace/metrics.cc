/*
 * Collects counters and histograms and renders them as exposition text. WithLabelValues finds or
 * creates a child under the family's lock; updates to that child are then relaxed atomics without
 * a lock. Registry::Text walks the families by name, and each family writes its header and then
 * its children's samples through the helpers below. Updates can land during rendering, so a
 * histogram's numbers are reconciled while they are written.
 */
#include "trace/metrics.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/quote.h"

namespace calmora::trace {

namespace {

// Digits are allowed except in first place: "http2_total" passes and "2xx" does not. The ranges
// are plain ASCII, independent of the locale. Colons are accepted for metric names but not for
// labels.
bool ValidName(std::string_view s, bool colon_allowed) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool letter =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colon_allowed && c == ':');
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// A raw newline would end the line early and a raw quote would end a label value. Help text is not
// quoted, so its quotes stay as they are.
void AppendEscaped(std::string& out, std::string_view s, bool quote_too) {
  for (const char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (quote_too && c == '"') {
      out += "\\\"";
    } else {
      out.push_back(c);
    }
  }
}

void AppendHeader(std::string& out, const std::string& name, const std::string& help,
                  std::string_view type) {
  out += "# HELP ";
  out += name;
  out.push_back(' ');
  AppendEscaped(out, help, false);
  out += "\n# TYPE ";
  out += name;
  out.push_back(' ');
  out += type;
  out.push_back('\n');
}

// name{a="x",b="y"[,le="..."]} value
void AppendSample(std::string& out, std::string_view name, const std::vector<std::string>& labels,
                  const std::vector<std::string>& values, const std::string* le, double v) {
  out += name;
  // Without labels and without a bound the braces are left out. With the label path and a bound
  // the result looks like lat_bucket{path="/",le="0.5"} 3.
  if (!labels.empty() || le != nullptr) {
    out.push_back('{');
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (i > 0) out.push_back(',');
      out += labels[i];
      out += "=\"";
      // Relies on values being as long as labels, which Children::Get enforces before it creates a
      // child.
      AppendEscaped(out, values[i], true);
      out.push_back('"');
    }
    if (le != nullptr) {
      if (!labels.empty()) out.push_back(',');
      out += "le=\"";
      // Needs no escaping: the text comes from FormatValue or is "+Inf", neither of which contains
      // a quote, backslash or newline.
      out += *le;
      out.push_back('"');
    }
    out.push_back('}');
  }
  out.push_back(' ');
  out += FormatValue(v);
  out.push_back('\n');
}

}  // namespace

namespace detail {

void LabelCountMismatch(const std::string& family, std::size_t want, std::size_t got) {
  std::fprintf(stderr, "metric %s has %zu labels, given %zu values\n", family.c_str(), want, got);
  std::abort();
}

}  // namespace detail

std::string FormatValue(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same double. The
  // scientific form is made first because its exponent decides the final layout.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view sci(buf, r.ptr - buf);  // d[.ddd]e±XX
  const auto e = sci.find('e');
  int exp = 0;
  const char* exp_text = sci.data() + e + 1;
  // from_chars accepts a minus sign but not a plus sign.
  if (*exp_text == '+') ++exp_text;
  std::from_chars(exp_text, sci.data() + sci.size(), exp);
  // 100000 has exponent 5 and stays "100000", while 1000000 becomes "1e+06". At the low end 0.0001
  // stays fixed and 0.00001 becomes "1e-05".
  if (exp < -4 || exp >= 6) {
    // Two exponent digits at least, as "1e+06".
    std::string mantissa(sci.substr(0, e));
    return fmt::format("{}e{}{:02}", mantissa, exp < 0 ? '-' : '+', std::abs(exp));
  }
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr - buf);
}

// bounds_ is a reference, so the vector passed in must outlive the histogram and keep its size;
// HistogramVec passes its own member. make_unique starts the buckets at zero.
Histogram::Histogram(const std::vector<double>& upper_bounds)
    : bounds_(upper_bounds),
      buckets_(std::make_unique<std::atomic<std::uint64_t>[]>(upper_bounds.size())) {}

// Only the first bucket that fits is counted; WriteText accumulates later. A value above the last
// bound, or a NaN, fits none and shows up just in the sum and the count.
void Histogram::Observe(double v) {
  for (std::size_t i = 0; i < bounds_.size(); ++i) {
    if (v <= bounds_[i]) {
      buckets_[i].fetch_add(1, std::memory_order_relaxed);
      break;
    }
  }
  sum_.fetch_add(v, std::memory_order_relaxed);
  count_.fetch_add(1, std::memory_order_relaxed);
}

CounterVec::CounterVec(std::string name, std::string help, std::vector<std::string> label_names)
    : name_(std::move(name)), help_(std::move(help)), labels_(std::move(label_names)) {}

// The reference stays valid as long as the family, since children are held by pointer and not
// removed. Callers may keep it and skip the lock and lookup on later updates.
Counter& CounterVec::WithLabelValues(std::initializer_list<std::string_view> values) {
  return children_.Get(name_, labels_.size(), values, [] { return std::make_unique<Counter>(); });
}

void CounterVec::WriteText(std::string& out) const {
  bool first = true;
  children_.ForEach([&](const std::vector<std::string>& values, const Counter& c) {
    // Written on the first child, so a family without children leaves no stray header.
    if (first) AppendHeader(out, name_, help_, "counter");
    first = false;
    AppendSample(out, name_, labels_, values, nullptr, c.Value());
  });
}

HistogramVec::HistogramVec(std::string name, std::string help, std::vector<std::string> label_names,
                           std::vector<double> upper_bounds)
    : name_(std::move(name)),
      help_(std::move(help)),
      labels_(std::move(label_names)),
      bounds_(std::move(upper_bounds)) {}

Histogram& HistogramVec::WithLabelValues(std::initializer_list<std::string_view> values) {
  // The factory runs only when these label values are new, and every child shares the family's
  // bounds.
  return children_.Get(name_, labels_.size(), values,
                       [this] { return std::make_unique<Histogram>(bounds_); });
}

void HistogramVec::WriteText(std::string& out) const {
  bool first = true;
  const std::string bucket = name_ + "_bucket";
  children_.ForEach([&](const std::vector<std::string>& values, const Histogram& h) {
    if (first) AppendHeader(out, name_, help_, "histogram");
    first = false;
    // Read the count first: observations that land meanwhile can only make
    // the buckets larger, never the +Inf bucket smaller than the others.
    const std::uint64_t count = h.Count();
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < bounds_.size(); ++i) {
      // With bounds 1 and 5 and observations 0.5, 3 and 9, the buckets hold 1 and 1, the lines
      // show 1 and 2, and +Inf shows 3.
      cumulative += h.BucketCount(i);
      const std::string le = FormatValue(bounds_[i]);
      AppendSample(out, bucket, labels_, values, &le, static_cast<double>(cumulative));
    }
    const std::string inf = "+Inf";
    // Observe raises the bucket before the count, so the buckets may be ahead of the count just
    // read; the maximum keeps the series from falling. The _count line uses the same value so that
    // both agree.
    AppendSample(out, bucket, labels_, values, &inf,
                 static_cast<double>(std::max(count, cumulative)));
    AppendSample(out, name_ + "_sum", labels_, values, nullptr, h.Sum());
    AppendSample(out, name_ + "_count", labels_, values, nullptr,
                 static_cast<double>(std::max(count, cumulative)));
  });
}

Status Registry::Register(std::shared_ptr<Collector> collector) {
  const std::string& name = collector->Name();
  if (!ValidName(name, true)) return Fail(Errorf("{} is not a valid metric name", Quote(name)));
  for (const std::string& label : collector->LabelNames()) {
    // "le" is reserved because histograms add it themselves, and a second one would clash in the
    // bucket lines.
    if (!ValidName(label, false) || label.starts_with("__") || label == "le") {
      return Fail(Errorf("{} is not a valid label name (metric {})", Quote(label), name));
    }
  }
  std::lock_guard lock(mu_);
  if (!collectors_.emplace(name, std::move(collector)).second) {
    return Fail(Errorf("a collector named {} is already registered", name));
  }
  return Ok();
}

std::string Registry::Text() const {
  std::string out;
  // Held for the whole rendering, so Register waits meanwhile; each family takes its own lock
  // inside this one.
  std::lock_guard lock(mu_);
  for (const auto& [name, c] : collectors_) c->WriteText(out);
  return out;
}

}  // namespace calmora::trace
