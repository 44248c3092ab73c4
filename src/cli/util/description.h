// Composition of every command's long help text: a title, paragraphs and
// examples, each a block separated from the next by an empty line.
#pragma once

#include <fmt/core.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calmora::cli::util {

// A value: each builder returns a new Description with one addition and
// leaves its receiver as it was, so a shared base can be extended safely.
// A temporary receiver is moved into the result rather than copied: every
// command builds its help at start-up, and a chain of copies would cost each
// run time that grows with the square of the text.
class Description {
 public:
  Description Title(std::string_view title) const& { return Description(*this).Title(title); }
  Description Title(std::string_view title) &&;
  Description Paragraph(std::string_view text) const& { return Description(*this).Paragraph(text); }
  Description Paragraph(std::string_view text) &&;
  template <typename... Args>
  Description Paragraphf(fmt::format_string<Args...> format, Args&&... args) const& {
    return Paragraph(fmt::format(format, std::forward<Args>(args)...));
  }
  template <typename... Args>
  Description Paragraphf(fmt::format_string<Args...> format, Args&&... args) && {
    return std::move(*this).Paragraph(fmt::format(format, std::forward<Args>(args)...));
  }
  // `body` may span several lines; `explanation` is one comment line shown
  // above it, empty for none.
  Description Example(std::string_view body, std::string_view explanation = {}) const& {
    return Description(*this).Example(body, explanation);
  }
  Description Example(std::string_view body, std::string_view explanation = {}) &&;

  // The composed text, without a trailing newline.
  std::string String() const;

 private:
  struct example {
    std::string body;
    std::string explanation;
  };

  std::string title_;
  std::vector<std::string> paragraphs_;
  std::vector<example> examples_;
};

// `word` for a count of 1, otherwise `word` with "s" appended.
std::string Pluralize(std::string_view word, long long count);

}  // namespace calmora::cli::util
