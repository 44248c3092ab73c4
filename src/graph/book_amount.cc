/*
 * Keeps one shared sentinel error, built on the first call.
 */
#include "graph/book_amount.h"

namespace calmora::graph {

const Error& ErrEntryEmpty() {
  static const Error err = Error::Sentinel("book entry has no balance changes");
  return err;
}

}  // namespace calmora::graph
