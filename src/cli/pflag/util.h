// What commands share about their flags: the error for a flag that must be
// given and was not, and giving a flag value its default by parsing a text.
#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "cmdline/value.h"
#include "util/invariant.h"

namespace calmora::cli::pflag {

// A flag that a command needs and did not get: the flag's name, examples of
// valid values and a hint, all part of the message.
class ErrNotSet {
 public:
  explicit ErrNotSet(std::string flag_name) : flag_name_(std::move(flag_name)) {}

  // "the flag --<name> should be set", then " (e.g., <samples>)" when there
  // are samples, then ", <suggestion>" when there is one.
  std::string Error() const;

  const std::string& flag_name() const { return flag_name_; }
  const std::vector<std::string>& sample_values() const { return sample_values_; }
  const std::string& suggestion() const { return suggestion_; }

 private:
  friend std::function<ErrNotSet(ErrNotSet)> SampleValue(std::string value);
  friend std::function<ErrNotSet(ErrNotSet)> Suggestion(std::string text);

  std::string flag_name_;
  std::vector<std::string> sample_values_;
  std::string suggestion_;
};

// Takes an ErrNotSet and returns a changed copy.
using ErrNotSetOption = std::function<ErrNotSet(ErrNotSet)>;

// Appends an example of a valid value; examples show in the order added.
ErrNotSetOption SampleValue(std::string value);

// Sets the hint, replacing any earlier one.
ErrNotSetOption Suggestion(std::string text);

// The error for the flag `flag_name` (without its leading hyphens), shaped by
// the options in the order given.
template <std::convertible_to<ErrNotSetOption>... Options>
calmora::Error NewErrNotSet(std::string flag_name, Options&&... options) {
  ErrNotSet e(std::move(flag_name));
  ((e = ErrNotSetOption(std::forward<Options>(options))(std::move(e))), ...);
  return calmora::Error(e.Error());
}

// Parses `def` into the value so that its String() at declaration is the
// default that help shows. A default that fails to parse is a programming
// error reported through Invariant; the shipped hook lets the value keep its
// zero state.
template <std::derived_from<cmdline::Value> V>
V& WithDefault(V& value, std::string_view def) {
  const Status st = value.Set(def);
  util::Invariant(st.has_value(), "err == nil expected; got {}",
                  st.has_value() ? std::string("<nil>") : st.error().Text());
  return value;
}

}  // namespace calmora::cli::pflag
