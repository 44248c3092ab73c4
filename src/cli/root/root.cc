/*
 * Builds the root command and the hook that readies the service for the commands that need it. Cmd
 * binds the global flags to an options object which the hook shares: parsing fills it, then PreRun
 * completes it from the environment, makes a client, lists the organizations and stores the
 * results in `env`. A failure on the way is returned as the run's error. The hook keeps a
 * reference to `env`, so `env` must outlive the command.
 */
#include "cli/root/root.h"

#include <calmora/build_info.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/http/transport.h"
#include "cli/util/constant.h"
#include "cli/util/description.h"

namespace calmora::cli::root {

namespace {

// Passed to getenv through data(), which needs a terminating zero. That holds because the view
// covers a whole string literal; a substring would not do. The same goes for kStateServiceURLEnv.
constexpr std::string_view kAPIKeyEnv = "CALMORA_API_KEY";
constexpr std::string_view kExampleAPIKey =
    "0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e";

std::string LongHelp() {
  return util::Description()
      .Title("`calmora` helps automate the management of Calmora Managed Service clusters.")
      .Paragraphf(
          "All `calmora` commands except `calmora version` and `calmora help` interact with "
          "Managed Service. The CLI requires a valid API key to establish communication. To "
          "create an API key, visit {}. If API keys are not available for your organization, "
          "please contact Calmora support.",
          util::PortalURL)
      .Paragraphf(
          "Once an API key is created, set the {} environmental variable to the value of the "
          "API key.",
          kAPIKeyEnv)
      .Paragraph("For example, you may set it by running the following on the command line.")
      .Paragraphf("export {}={}", kAPIKeyEnv, kExampleAPIKey)
      .Paragraph(
          "Alternatively, the `--api-key` flag can be used, but it is not recommended due to its "
          "security implications.")
      .String();
}

constexpr std::string_view kStateServiceURLEnv = "STATE_SERVICE_URL";

// Runs before every command. The service commands resolve the API key and
// the service URL and check the connection here, so that commands never
// connect on their own.
// Commands that work offline neither need a key nor connect.
Status PreRun(config::Env& env, config::EnvOptions& options, const StateSVCCreator& creator,
              cmdline::Command& cmd) {
  if (cmd.works_offline) return Ok();

  // The flag wins over the variable. An empty --api-key= counts as not given and falls back to the
  // variable.
  if (options.APIKey.empty()) {
    // getenv returns null for an unset variable, and a std::string must not be assigned from null.
    if (const char* key = std::getenv(kAPIKeyEnv.data())) options.APIKey = key;
  }
  if (options.APIKey.empty()) {
    return Fail(Errorf("set the environmental variable {} to the API Key ({})", kAPIKeyEnv,
                       util::ConsiderVisitingPortal()));
  }
  // A variable that is set but empty still overrides the built-in default,
  // so that a script cannot reach the hosted service by accident.
  if (!cmd.Root().PersistentFlags().Changed("state-service-url")) {
    // The options already hold the built-in default here, so testing for an empty URL, as is done
    // for the key, could not tell whether the flag was given.
    if (const char* url = std::getenv(kStateServiceURLEnv.data())) options.StateServiceURL = url;
  }
  // Reached when the variable or the flag is set to an empty string, for example
  // STATE_SERVICE_URL="" without the flag.
  if (options.StateServiceURL.empty()) {
    return Fail(
        Errorf("set the flag --state-service-url to the location of the State Service or use {} "
               "environment variable",
               kStateServiceURLEnv));
  }

  // Held locally until the checks below have passed, so that a failed run leaves env.StateSVC as
  // it was.
  std::unique_ptr<statesvc::StateSVC> svc =
      creator(env.BackgroundCtx, options.StateServiceURL, options.APIKey);
  // Serves as the connection check as well as the source of the data stored below.
  Result<std::vector<graph::publicclient::Organization>> orgs =
      svc->Organizations(env.BackgroundCtx);
  if (!orgs) {
    // The URL is quoted as resolved, save for a password in it.
    return Fail(Wrapf(orgs.error(),
                      "failed to establish the connection with the State Service located at {}",
                      http::RedactURL(options.StateServiceURL)));
  }
  if (orgs->empty()) {
    return Fail(Errorf("the API Key gives access to no organizations ({})",
                       util::ConsiderVisitingPortal()));
  }
  // The first organization is taken, whatever follows it. It is stored before its projects are
  // checked, so it stays in `env` even when that check fails.
  env.Organization = std::move(orgs->front());
  const auto& projects = env.Organization.Projects;
  // A missing list and an empty one are treated alike.
  if (!projects || projects->empty()) {
    return Fail(
        Errorf("the API Key gives access to no projects ({})", util::ConsiderVisitingPortal()));
  }
  // Copied, not moved, so that env.Organization keeps its full list. Missing cells, unlike missing
  // projects, are no error and become an empty list.
  env.Project = projects->front();
  env.Cells = env.Organization.Cells.value_or(std::vector<graph::Cell>{});
  env.StateSVC = std::move(svc);
  return Ok();
}

}  // namespace

std::unique_ptr<cmdline::Command> Cmd(config::Env& env, StateSVCCreator creator) {
  // The flags write into this object by reference and the hook reads it long after Cmd has
  // returned. Shared ownership by the hook keeps it alive, at a fixed address, as long as the
  // command.
  auto options = std::make_shared<config::EnvOptions>();
  auto cmd = std::make_unique<cmdline::Command>(
      "calmora", "calmora helps automate management of Calmora DB clusters", LongHelp());
  cmd->args = cmdline::NoArgs;
  // The caller reports the error that Execute returns; an error or usage text printed here as well
  // would spoil the single envelope.
  cmd->silence_errors = cmd->silence_usage = true;
  cmd->works_offline = true;  // on its own it prints its help

  cmdline::FlagSet& flags = cmd->PersistentFlags();
  flags.String(options->APIKey, "api-key", "", "",
               fmt::format("The Managed Service API key. To generate an API key, visit {}",
                           util::PortalURL));
  flags
      .String(options->StateServiceURL, "state-service-url", "", calmora::build::kStateServiceURL,
              "The Managed Service State Service URL")
      .hidden = true;

  cmd->persistent_pre_run = [&env, options, creator = std::move(creator)](
                                cmdline::Command& selected, std::span<const std::string>) {
    return PreRun(env, *options, creator, selected);
  };
  // ErrHelp asks for the help text, so a bare `calmora` prints help and ends without an error.
  cmd->run = [](cmdline::Command&, std::span<const std::string>) -> Status {
    return std::unexpected(cmdline::ErrHelp());
  };
  return cmd;
}

}  // namespace calmora::cli::root
