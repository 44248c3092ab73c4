// The root command `calmora`: the global flags, the long help, and the
// pre-run hook that every command passes through before it runs.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/context.h"
#include "cli/config/env.h"
#include "cmdline/command.h"

namespace calmora::cli::root {

// Makes the State Service client from a context, the service URL and the
// API key. It cannot fail; problems show on the first call. The client it
// yields is stored in the Env by the pre-run hook once the service facade
// exists.
using StateSVCCreator =
    std::function<void(const Context& ctx, std::string_view url, std::string_view api_key)>;

// The root command, with --api-key and the hidden --state-service-url. The
// flags' values live in an EnvOptions shared with the pre-run hook.
std::unique_ptr<cmdline::Command> Cmd(config::Env& env, StateSVCCreator creator);

}  // namespace calmora::cli::root
