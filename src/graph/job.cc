/*
 * Renders a job as a readable block of text. The property line is put together first, then all
 * values are turned into strings in a table, and one loop lays the table out.
 */
#include "graph/job.h"

#include <fmt/core.h>

#include "graph/general_format.h"
#include "graph/models.h"

namespace calmora::graph {

namespace {

// These two overloads let the table treat absent identifiers and absent times alike.
std::string OrNil(const std::optional<util::ObjectID>& id) { return id ? id->String() : "<nil>"; }

std::string OrNil(const std::optional<Timestamp>& t) { return t ? FormatGeneralTime(*t) : "<nil>"; }

}  // namespace

std::string Job::FormattedString() const {
  std::string props = "{TypeName:" + Props.TypeName + " Data:";
  // Appends to the text begun above, so the closing brace has to follow it.
  util::AppendGeneralValue(props, Props.Data);
  props += '}';

  // The order of the rows is the order of the printed lines.
  const std::pair<const char*, std::string> lines[] = {
      {"JobID", JobID.String()},
      {"WorkerID", OrNil(WorkerID)},
      {"Status", Status.String()},
      {"Attempts", fmt::format("{}", Attempts)},
      {"Error", Error},
      {"Kind", Kind.String()},
      {"TargetID", TargetID.String()},
      {"DependencyID", OrNil(DependencyID)},
      {"Props", std::move(props)},
      {"CreatedAt", FormatGeneralTime(CreatedAt)},
      {"CreatedBy", CreatedBy.String()},
      {"CreatedFromRealm", CreatedFromRealm.String()},
      {"StartedAt", OrNil(StartedAt)},
      {"ExpiresAt", OrNil(ExpiresAt)},
      {"FinishedAt", OrNil(FinishedAt)},
  };
  std::string out = "Job {\n";
  // The width pads but never cuts: JobID is followed by ten blanks, while CreatedFromRealm, 16
  // characters long, is printed in full.
  for (const auto& [name, value] : lines) out += fmt::format("  {:<15}{}\n", name, value);
  out += '}';
  return out;
}

}  // namespace calmora::graph
