// The per-invocation environment that every command works with: build
// values, the responder, and a background context. The service client and
// what the connection check finds join it once the root's pre-run hook has
// run.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "cli/responder/responder.h"

namespace calmora::cli::config {

// The values of the root's persistent flags, shared by those flags and the
// pre-run hook.
struct EnvOptions {
  std::string APIKey;
  std::string StateServiceURL;
};

// One per process, owned by the entry; every command holds a reference.
struct Env {
  std::string Version;
  std::string CommitHash;
  std::unique_ptr<responder::Responder> Responder;
  Context BackgroundCtx = Context::Background();

  // The responder's operations, forwarded unchanged.
  calmora::Status Error(const std::optional<calmora::Error>& err) { return Responder->Error(err); }
  calmora::Status Fail(const std::optional<calmora::Error>& err) { return Responder->Fail(err); }
  calmora::Status Success(const responder::Data& data) { return Responder->Success(data); }
};

}  // namespace calmora::cli::config
