// Validation rules of the cluster size vocabulary.
#pragma once

#include "base/error.h"
#include "util/validation.h"

namespace calmora::cluster::size {

// For optional integer inputs: passes an absent reference and a reference
// to an even integer; fails with "must be even number" for an odd one and
// with "must be int type" for anything that is not a reference to an
// integer.
Status IsEvenOrNil(const util::Subject& v);

}  // namespace calmora::cluster::size
