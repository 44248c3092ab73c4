// The root command `calmora`: the global flags, the long help, and the
// pre-run hook that every command passes through before it runs.
#pragma once

#include <memory>
#include <string_view>

#include "base/context.h"
#include "cli/config/env.h"
#include "cmdline/command.h"

namespace calmora::cli::root {

using config::StateSVCCreator;

// The root command, with --api-key and the hidden --state-service-url. The
// flags' values live in an EnvOptions shared with the pre-run hook, which
// resolves the key and the URL, makes the client with `creator`, checks the
// connection and stores the organization, project and regions in `env`.
std::unique_ptr<cmdline::Command> Cmd(config::Env& env, StateSVCCreator creator);

}  // namespace calmora::cli::root
