// Hides the value of --api-key in the process's own argument memory, so that
// process listings show it for as short a time as possible. Call it once the
// arguments have been copied.
#pragma once

namespace calmora::cli::root {

// Overwrites, in place, every byte of each --api-key value in argv[1..argc):
// "--api-key=VALUE" and "--api-key VALUE", up to a "--" terminator.
void ScrubAPIKeyArgs(int argc, char** argv);

}  // namespace calmora::cli::root
