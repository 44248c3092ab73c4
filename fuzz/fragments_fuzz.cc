// Fragment expansion: documents with spreads, expanded by the command
// line's fragment set and by a registry built from the input, whose
// fragments may spread each other in cycles. Every spread of a registered
// fragment must end up defined. Spreads and definitions are found as plain
// substrings, so a name that begins another ("a", "ab") matches it too, and
// a selection may hold the words of a definition: what is checked is that
// rule, not a parse of the document.
//
// Input: NUL-separated pieces. The first is the document; each later piece
// is a fragment: its leading word is the name, the rest its selection.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "graph/publicclient/fragments.h"

namespace {

using calmora::fuzz::Check;
using calmora::graph::publicclient::DefaultFragmentExpander;
using calmora::graph::publicclient::FragmentExpander;

bool WordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t nul = input.find('\0', start);
    pieces.push_back(input.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  const std::string_view document = pieces.front();

  (void)calmora::graph::publicclient::StripIndent(document);
  (void)DefaultFragmentExpander().Expand(document);

  // A handful of fragments is enough to form every kind of cycle.
  FragmentExpander expander;
  std::vector<std::string> names;
  for (std::size_t i = 1; i < pieces.size() && names.size() < 6; ++i) {
    std::size_t n = 0;
    while (n < pieces[i].size() && WordChar(pieces[i][n])) ++n;
    if (n == 0) continue;
    const std::string name(pieces[i].substr(0, n));
    expander.Register(name, "fragment " + name + " on T " + std::string(pieces[i].substr(n)));
    names.push_back(name);
  }
  const std::string expanded = expander.Expand(document);
  Check(expanded.ends_with(calmora::graph::publicclient::StripIndent(document)),
        "expansion puts definitions in front of the document");
  for (const std::string& name : names) {
    if (document.find("..." + name) == std::string_view::npos) continue;
    Check(Count(expanded, "fragment " + name) >= 1, "spread fragment is defined");
  }
  return 0;
}
