/*
 * Builds one shared error on first use and returns that same object.
 */
#include "book/amount.h"

namespace calmora::book {

const Error& ErrEntryEmpty() {
  static const Error err = Error::Sentinel("book entry has no balance changes");
  return err;
}

}  // namespace calmora::book
