// The fragment registry of the public API client. Documents select fields
// through fragment spreads ("...clusterFields"); before a document is sent,
// Expand puts in front of it the definitions of every registered fragment
// it spreads, together with the definitions those need in turn, so that the
// service receives a self-contained document.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace calmora::graph::publicclient {

// Empties lines that hold only blanks and tabs, and removes from every line
// the leading run of blanks and tabs that all non-empty lines share.
std::string StripIndent(std::string_view text);

class FragmentExpander {
 public:
  // Adds or replaces the fragment `name`, then brings every stored text up
  // to date with the registry, so that each carries the definitions it
  // needs. A text that does not define `name` stops the program: the caller
  // registered the wrong text.
  void Register(std::string_view name, std::string_view fragment);

  // `gql` with the definitions it needs in front. Spreads of unregistered
  // names stay as they are; the service reports them.
  std::string Expand(std::string_view gql) const;

  // The stored text of `name`, or nullptr.
  const std::string* Find(std::string_view name) const;

 private:
  // Expand of a text whose indentation is stripped already.
  std::string ExpandStripped(std::string working) const;

  // Ordered by name, so documents come out the same on every run.
  std::map<std::string, std::string, std::less<>> fragments_;
};

FragmentExpander NewFragmentExpander();

// The default fragment set, made and filled on first use and unchanged
// afterwards.
const FragmentExpander& DefaultFragmentExpander();

}  // namespace calmora::graph::publicclient
