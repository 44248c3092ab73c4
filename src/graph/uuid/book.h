// Typed identifiers of the book-keeping entities: accounts, entries and the
// splits of an entry.
#pragma once

#include <string_view>

#include "graph/uuid/uuid.h"

namespace calmora::graph::uuid {

struct BookAccountTag {
  static constexpr std::string_view kScalar = "BookAccountID";
};
struct BookEntryTag {
  static constexpr std::string_view kScalar = "BookEntryID";
};
struct BookSplitTag {
  static constexpr std::string_view kScalar = "BookSplitID";
};

using BookAccount = Typed<BookAccountTag>;
using BookEntry = Typed<BookEntryTag>;
using BookSplit = Typed<BookSplitTag>;

}  // namespace calmora::graph::uuid
