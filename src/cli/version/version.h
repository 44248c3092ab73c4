// The `version` command: prints the client's version and the source
// revision it was built from.
#pragma once

#include <memory>
#include <string>
#include <tuple>

#include "base/json/codec.h"
#include "cli/config/env.h"
#include "cmdline/command.h"

namespace calmora::cli::version {

// The `data` of the version envelope; each member is left out when empty.
struct Record {
  std::string Version;
  std::string CommitHash;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("version", &Record::Version).OmitEmpty(),
                      json::Member("commitHash", &Record::CommitHash).OmitEmpty());
};

std::unique_ptr<cmdline::Command> Cmd(config::Env& env);

}  // namespace calmora::cli::version
