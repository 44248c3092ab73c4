// Man pages in section 1, one per command, written in the man(7) macros
// from the records of model.h: name line, synopsis from the use line, the
// long help as description (indented blocks such as examples kept as they
// are), the listed commands, the flags as help lists them, and the pages of
// the neighbouring commands.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/docgen/model.h"

namespace calmora::cli::docgen {

// The page of `cmd`; `all` is the whole tree (for SEE ALSO), `source` the
// footer naming the program and its version ("calmora 0.0.1").
std::string ManPage(const CommandDoc& cmd, std::span<const CommandDoc> all,
                    std::string_view source);

// Text made safe for a roff text line: backslashes and hyphens escaped, a
// leading control character neutralised.
std::string RoffEscape(std::string_view text);

}  // namespace calmora::cli::docgen
