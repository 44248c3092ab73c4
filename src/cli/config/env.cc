/*
 * Hands Env's forwarding methods the service client, or aborts with a message while none is set.
 */
#include "cli/config/env.h"

#include <cstdio>
#include <cstdlib>

namespace calmora::cli::config {

statesvc::StateSVC& Env::svc() {
  if (StateSVC == nullptr) {
    std::fputs("calmora: the State Service is used before the connection check\n", stderr);
    std::abort();
  }
  return *StateSVC;
}

}  // namespace calmora::cli::config
