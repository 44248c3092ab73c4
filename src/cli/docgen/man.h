// Man pages in section 1, one per command, written in the man(7) macros
// from the records of model.h: name line, synopsis from the use line, the
// long help as description (indented blocks kept as they are, `code` in
// bold), the listed commands, the flags as help lists them, the sections
// only the pages have (manual.h), with help's examples first under
// EXAMPLES, and the pages of the neighbouring commands.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/docgen/manual.h"
#include "cli/docgen/model.h"

namespace calmora::cli::docgen {

// The page of `cmd`; `all` is the whole tree (for SEE ALSO), `source` the
// footer naming the program and its version ("calmora 0.0.1").
std::string ManPage(const CommandDoc& cmd, std::span<const CommandDoc> all, std::string_view source,
                    const Facts& facts = {});

// The markup of manual.h as man(7) requests.
std::string Markup(std::string_view text);

// Text made safe for a roff text line: backslashes and hyphens escaped, a
// leading control character neutralised.
std::string RoffEscape(std::string_view text);
// The same for text that starts a line only when `line_start`.
std::string Escape(std::string_view text, bool line_start);

}  // namespace calmora::cli::docgen
