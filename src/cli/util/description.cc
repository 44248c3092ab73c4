/*
 * Collects a title, paragraphs and examples, then joins them into one help text. The builders
 * defined here change an expiring receiver in place and move it on, so a chain carries one set of
 * strings along; the const overloads copy first and then call these. Layout waits for String, so
 * call order matters only among paragraphs and among examples.
 */
#include "cli/util/description.h"

namespace calmora::cli::util {

Description Description::Title(std::string_view title) && {
  title_ = std::string(title);
  return std::move(*this);
}

Description Description::Paragraph(std::string_view text) && {
  paragraphs_.emplace_back(text);
  return std::move(*this);
}

Description Description::Example(std::string_view body, std::string_view explanation) && {
  examples_.push_back({std::string(body), std::string(explanation)});
  return std::move(*this);
}

std::string Description::String() const {
  std::vector<std::string_view> blocks;
  // An empty title gets no block, whereas an empty paragraph keeps its own.
  if (!title_.empty()) blocks.push_back(title_);
  for (const std::string& p : paragraphs_) blocks.push_back(p);

  // Declared outside the if because blocks holds a view of it until the join.
  std::string examples;
  if (!examples_.empty()) {
    examples = Pluralize("Example", static_cast<long long>(examples_.size())) + ":";
    for (const example& e : examples_) {
      // A comment or a multi-line body stands apart from its neighbours.
      if (e.body.find('\n') != std::string::npos || !e.explanation.empty()) examples += "\n";
      if (!e.explanation.empty()) examples += "\n  # " + e.explanation;
      // Continuation lines keep their own indentation.
      examples += "\n  " + e.body;
    }
    blocks.push_back(examples);
  }

  std::string out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) out += "\n\n";
    out += blocks[i];
  }
  return out;
}

std::string Pluralize(std::string_view word, long long count) {
  std::string out(word);
  if (count != 1) out += "s";
  return out;
}

}  // namespace calmora::cli::util
