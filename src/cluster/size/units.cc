/*
 * Derives leaf and aggregator sizing from a single number, the cluster size in thousandths of a
 * unit. Heights and leaf storage come from a band table, and the leaf count follows from the value
 * and the height of its band. UnmarshalGQL validates what it reads, while ReadJSON only stores the
 * number and leaves Validate as a separate call.
 */
#include "cluster/size/units.h"

#include <fmt/core.h>

#include <limits>

#include "base/quote.h"

namespace calmora::cluster::size {

namespace {

// One row of the layout table: sizes up to and including `upto`.
struct Band {
  std::int64_t upto;
  double leaf_height;
  std::int64_t leaf_storage_gb;
  double agg_height;
};

// Rows must ascend by upto, because BandOf takes the first that fits: 1000 gets height 0.5, 2000
// gets 1.0.
constexpr Band kBands[] = {
    {250, 0.125, 128, 0.125}, {500, 0.25, 256, 0.125}, {1000, 0.5, 512, 0.5},
    {16000, 1.0, 1024, 0.5},  {32000, 2.0, 2048, 1.0},
};
// Covers everything above 32000, so BandOf has a row for any value.
constexpr Band kLargest = {INT64_MAX, 4.0, 2048, 1.0};

// A base-10 integer with an optional sign that fits in 32 bits.
Result<std::int64_t> ParseInt32(std::string_view s) {
  // Keeps the sign for the error messages, as s loses it below.
  const std::string_view text = s;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return Fail(Errorf("parsing {}: invalid syntax", Quote(text)));
  std::int64_t v = 0;
  bool too_large = false;
  for (char c : s) {
    if (c < '0' || c > '9') return Fail(Errorf("parsing {}: invalid syntax", Quote(text)));
    // Accumulation stops once v passes 2^31, so a long digit string cannot overflow. The loop
    // still runs on, so "99999999999x" is reported as invalid syntax rather than out of range.
    if (!too_large) v = v * 10 + (c - '0');
    // 2^31 itself passes here because "-2147483648" is valid; the check after the loop refuses it
    // without the minus.
    too_large = too_large || v > std::int64_t{1} << 31;
  }
  if (negative) v = -v;
  if (too_large || v > std::numeric_limits<std::int32_t>::max() ||
      v < std::numeric_limits<std::int32_t>::min()) {
    return Fail(Errorf("parsing {}: value out of range", Quote(text)));
  }
  return v;
}

const Band& BandOf(std::int64_t m) {
  for (const Band& b : kBands) {
    if (m <= b.upto) return b;
  }
  return kLargest;
}

}  // namespace

std::string MilliUnit::String() const { return fmt::format("{} milliunits", value_); }

double MilliUnit::Units() const { return static_cast<double>(value_) / 1000.0; }

size::Height MilliUnit::Height() const { return size::Height(BandOf(value_).leaf_height); }

// A height of 1.0 stands for 2000 thousandths per counted leaf: 16000 / 2000 gives 8, and 32000 at
// height 2.0 gives 32000 / 4000 = 8. The division drops any remainder.
std::int64_t MilliUnit::Count() const {
  // The divisor is the size that one leaf node of this height carries; it is
  // always a positive whole number (250 to 8000).
  const auto per_node = static_cast<std::int64_t>(Height().value * 2000.0);
  return value_ / per_node;
}

StorageGB MilliUnit::LeafStorage() const { return StorageGB(BandOf(value_).leaf_storage_gb); }

size::Height MilliUnit::AggHeight() const { return size::Height(BandOf(value_).agg_height); }

StorageGB MilliUnit::AggStorage() const { return StorageGB(128); }

bool MilliUnit::IsSmallSize() const { return value_ == 250 || value_ == 500 || value_ == 1000; }

Status MilliUnit::Validate() const {
  // Comes first, so 1001 is reported as odd rather than as no multiple of a thousand.
  if (value_ % 2 != 0) return Fail(Errorf("milliUnit must be even number, is ({})", value_));
  if (value_ > 1000) {
    if (value_ > 64000) {
      return Fail(Errorf("milliUnit ({}) is too large, maximum is 64000", value_));
    }
    if (value_ % 1000 != 0) {
      return Fail(Errorf("milliUnit ({}) must be a multiple of thousand", value_));
    }
    return Ok();
  }
  // Zero and negative even values also get this far and are refused below.
  if (IsSmallSize()) return Ok();
  return Fail(Errorf("unsupported small milliUnit ({}), supported small milliUnits: {}, {}, {}",
                     value_, 250, 500, 1000));
}

void MilliUnit::MarshalGQL(std::string& out) const {
  fmt::format_to(std::back_inserter(out), "{}", value_);
}

// Accepts text or an integer. Input that cannot be read resets the value to 0.
Status MilliUnit::UnmarshalGQL(const util::Dynamic& v) {
  if (const std::string* text = v.AsText()) {
    Result<std::int64_t> parsed = ParseInt32(*text);
    if (!parsed) {
      value_ = 0;
      return Fail(parsed.error());
    }
    value_ = *parsed;
  } else if (const std::int64_t* i = v.AsInt()) {
    // Not held to 32 bits as text is; Validate sets the bounds.
    value_ = *i;
  } else {
    value_ = 0;
    return Fail(Errorf("{} is not an int", v.KindName()));
  }
  // A number refused here stays in value_, unlike unreadable input.
  return Validate();
}

void MilliUnit::WriteJSON(json::Writer& w) const { w.Int(value_); }

Status MilliUnit::ReadJSON(const boost::json::value& v) {
  // A number written as 250.0 is parsed as a double, so it is refused as "number".
  if (v.is_int64()) {
    value_ = v.get_int64();
    return Ok();
  }
  if (v.is_null()) return Ok();  // null leaves the value as it was
  const char* what = "number";
  if (v.is_string()) what = "string";
  if (v.is_bool()) what = "bool";
  if (v.is_array()) what = "array";
  if (v.is_object()) what = "object";
  return Fail(Errorf("json: cannot unmarshal {} into a MilliUnit", what));
}

util::Subject ValidationSubject(const MilliUnit& m) {
  // Starts from the subject of the plain number and replaces only its type name.
  util::Subject s = util::SubjectOf(m.value());
  s.type_name = "size::MilliUnit";
  return s;
}

}  // namespace calmora::cluster::size
