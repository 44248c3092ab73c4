#include "cli/pflag/util.h"

#include <fmt/core.h>

namespace calmora::cli::pflag {

std::string ErrNotSet::Error() const {
  std::string text = fmt::format("the flag --{} should be set", flag_name_);
  if (!sample_values_.empty()) {
    text += " (e.g., ";
    for (std::size_t i = 0; i < sample_values_.size(); ++i) {
      if (i > 0) text += ", ";
      text += sample_values_[i];
    }
    text += ')';
  }
  if (!suggestion_.empty()) {
    text += ", ";
    text += suggestion_;
  }
  return text;
}

ErrNotSetOption SampleValue(std::string value) {
  return [value = std::move(value)](ErrNotSet e) {
    e.sample_values_.push_back(value);
    return e;
  };
}

ErrNotSetOption Suggestion(std::string text) {
  return [text = std::move(text)](ErrNotSet e) {
    e.suggestion_ = text;
    return e;
  };
}

}  // namespace calmora::cli::pflag
