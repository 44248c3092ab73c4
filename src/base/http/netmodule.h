// Finding and loading the network module (see wire.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/http/wire.h"

namespace calmora::http {

// Where the module is looked for, in order, by the program `exe` (an
// absolute path): beside it, then in ../lib/calmora as installed. A program
// that lies inside the build tree `build_dir` also looks at `build_module`,
// so tests and tools built there find the module without installing it.
std::vector<std::string> NetModuleCandidates(std::string_view exe, std::string_view build_dir,
                                             std::string_view build_module);

// Loads the first candidate that exists and returns its dialer. The module
// stays loaded for the life of the process.
Result<wire::Dialer*> LoadNetModule(const std::vector<std::string>& candidates);

// The dialer of this process, loaded on the first call.
Result<wire::Dialer*> NetDialer();

}  // namespace calmora::http
