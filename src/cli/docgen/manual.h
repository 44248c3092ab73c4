// What the man pages say beyond the help: how a script reads a run (the
// envelope, the exit status), what the refusals mean, the environment read,
// the transport's limits, the security notes and examples to work from.
// Help stays as it is; these sections exist only in the pages.
//
// The texts are written in a small markup that Markup (man.h) turns into
// man(7) requests: blocks separated by an empty line; a block whose lines
// all start with two blanks is an example, kept as written; a block that
// starts with "* " is a tagged paragraph (the first line the tag, the rest
// its text); any other block is a filled paragraph. In tags and paragraphs
// `text between backticks` is set in bold and <word> in italics.
#pragma once

#include <string>
#include <vector>

#include "cli/docgen/model.h"

namespace calmora::cli::docgen {

// What the pages state about the program as built.
struct Facts {
  std::string state_service_url;  // the built-in default
  std::string trust_dir;          // the hashed certificate directory used by default
  std::string trust_file;         // the bundle used when that directory has no hashed names
};

struct Section {
  std::string heading;
  std::string text;  // in the markup above
};

// The sections of `cmd`'s page that help does not have, in page order.
std::vector<Section> ManualSections(const CommandDoc& cmd, const Facts& facts);

}  // namespace calmora::cli::docgen
