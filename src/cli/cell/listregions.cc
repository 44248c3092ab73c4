/*
 * Builds the list-regions command, which sends no request of its own: it copies the regions
 * already held in the environment's organization into an output record and hands that to
 * `env.Success`. Each region is wrapped in a Cell, whose WriteJSON decides the printed members.
 */
#include "cli/cell/listregions.h"

#include <vector>

#include "cli/cell/cell.h"
#include "cli/util/description.h"

namespace calmora::cli::cell {

namespace {

// `regions` is left out when there are none, so no regions print as {}.
struct listCellsOutput {
  // Wrapping the service record in Cell gives it the output form, with `regionID` in place of the
  // service's own member name.
  std::vector<Cell> Regions;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("regions", &listCellsOutput::Regions).OmitEmpty());
};

std::string LongHelp() {
  return util::Description()
      .Title("The `calmora list-regions` command lists Managed Service regions.")
      .Paragraph(
          "The command output contains the following information about each region: "
          "`regionID`, `region`, and `provider`.")
      .Paragraph(
          "`regionID` is the ID of the region. It may be used as input to the `calmora "
          "create-cluster --region-id <regionID>` command. Clusters can be created in different "
          "regions.")
      .Paragraph("`region` provides information about the region, e.g., `US West 1 (Oregon)`.")
      .Paragraph("`provider` specifies the provider within the region, e.g., `GCP`.")
      .Example("calmora list-regions")
      .String();
}

}  // namespace

std::unique_ptr<cmdline::Command> CmdList(config::Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("list-regions", "List Managed Service regions",
                                                LongHelp());
  cmd->args = cmdline::NoArgs;
  cmd->silence_errors = cmd->silence_usage = true;
  // The lambda keeps a reference to `env`, so the environment must outlive the command.
  // `Organization` is read when the command runs, not when it is built, so it may be filled in
  // between.
  cmd->run = [&env](cmdline::Command&, std::span<const std::string>) -> Status {
    listCellsOutput out;
    // The organization's own list, in the order the service sent it.
    if (env.Organization.Cells) {
      out.Regions.reserve(env.Organization.Cells->size());
      for (const graph::Cell& c : *env.Organization.Cells) out.Regions.push_back(Cell{c});
    }
    // Without a list, `out.Regions` stays empty and the result is still a success.
    return env.Success(out);
  };
  return cmd;
}

}  // namespace calmora::cli::cell
