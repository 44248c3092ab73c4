/*
 * Judges optional integer inputs: kind first, then absence, then parity, so an absent non-integer
 * is refused too.
 */
#include "cluster/size/util.h"

namespace calmora::cluster::size {

Status IsEvenOrNil(const util::Subject& v) {
  if (!v.reference || v.kind != util::Subject::Kind::kInt) return Fail("must be int type");
  if (v.absent) return Ok();
  // Compared with zero because -3 % 2 is -1 in C++, not 1.
  if (v.int_value % 2 != 0) return Fail("must be even number");
  return Ok();
}

}  // namespace calmora::cluster::size
