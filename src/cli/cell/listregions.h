// The list-regions command: prints the regions in which the organization
// can create clusters, as the connection check found them.
#pragma once

#include <memory>

#include "cli/config/env.h"
#include "cmdline/command.h"

namespace calmora::cli::cell {

std::unique_ptr<cmdline::Command> CmdList(config::Env& env);

}  // namespace calmora::cli::cell
