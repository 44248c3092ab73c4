/*
 * Keeps a set of named GraphQL fragments and completes documents by plain substring search,
 * without parsing them. Register() stores a stripped text and then runs ExpandStripped() over the
 * whole map, so stored texts carry the registered definitions they need. Expand() builds on this:
 * it strips the document and makes one pass over the same map. Fragments therefore have to be
 * registered before the documents that spread them are expanded.
 */
#include "graph/publicclient/fragments.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace calmora::graph::publicclient {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string Definition(std::string_view name) {
  std::string s = "fragment ";
  s += name;
  return s;
}

}  // namespace

std::string StripIndent(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  std::string_view margin;
  bool have_margin = false;
  for (std::string_view& line : lines) {
    std::size_t i = 0;
    while (i < line.size() && Blank(line[i])) ++i;
    if (i == line.size()) {
      line = {};
      continue;
    }
    const std::string_view lead = line.substr(0, i);
    if (!have_margin) {
      margin = lead;
      have_margin = true;
      continue;
    }
    std::size_t common = 0;
    while (common < margin.size() && common < lead.size() && margin[common] == lead[common]) {
      ++common;
    }
    // The margin can only shrink: leads of "\t  " and "\t " leave "\t ".
    margin = margin.substr(0, common);
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    std::string_view line = lines[i];
    // Blank lines were emptied above and can be shorter than the margin; remove_prefix past the
    // end is undefined.
    if (!line.empty()) line.remove_prefix(margin.size());
    out += line;
  }
  return out;
}

void FragmentExpander::Register(std::string_view name, std::string_view fragment) {
  if (fragment.find(Definition(name)) == std::string_view::npos) {
    std::fprintf(stderr, "fragment %.*s is not a graphql fragment, got: `%.*s`\n",
                 static_cast<int>(name.size()), name.data(), static_cast<int>(fragment.size()),
                 fragment.data());
    std::abort();
  }
  fragments_.insert_or_assign(std::string(name), StripIndent(fragment));
  // Bring every text up to date; entries already refreshed in this pass are
  // used in their new form. The stored texts are stripped already: stripping
  // them again on every registration was most of the cost of filling a set.
  for (auto& [key, text] : fragments_) text = ExpandStripped(text);
}

std::string FragmentExpander::Expand(std::string_view gql) const {
  return ExpandStripped(StripIndent(gql));
}

// A single pass in name order is enough because an inserted text brings its own definitions along;
// a name already passed is not looked at again. Working on a copy lets Register() assign the
// result back to the same entry.
std::string FragmentExpander::ExpandStripped(std::string working) const {
  std::string probe;
  for (const auto& [name, text] : fragments_) {
    probe.assign("fragment ").append(name);
    // Tested first, so a document's own definition wins and no name is inserted twice.
    if (working.find(probe) != std::string::npos) continue;
    probe.assign("...").append(name);
    if (working.find(probe) == std::string::npos) continue;
    working.insert(0, text);
  }
  return working;
}

const std::string* FragmentExpander::Find(std::string_view name) const {
  const auto it = fragments_.find(name);
  return it == fragments_.end() ? nullptr : &it->second;
}

FragmentExpander NewFragmentExpander() { return FragmentExpander(); }

}  // namespace calmora::graph::publicclient
