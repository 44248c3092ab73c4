// The cluster commands: list-clusters, create-cluster, suspend-cluster,
// resume-cluster and terminate-cluster, each bound to the Env it is given.
#pragma once

#include <memory>

#include "cli/config/env.h"
#include "cmdline/command.h"

namespace calmora::cli::cluster {

std::unique_ptr<cmdline::Command> CmdList(config::Env& env);
std::unique_ptr<cmdline::Command> CmdCreate(config::Env& env);
std::unique_ptr<cmdline::Command> CmdSuspend(config::Env& env);
std::unique_ptr<cmdline::Command> CmdResume(config::Env& env);
std::unique_ptr<cmdline::Command> CmdTerminate(config::Env& env);

}  // namespace calmora::cli::cluster
