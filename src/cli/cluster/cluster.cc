/*
 * Converts clusters between the service record and the flat output record, and runs JSON through
 * that record in both directions. Writing goes through ViewOf, which borrows names and lists from
 * the service record and builds only the size and state texts. Reading decodes into an owning
 * `cluster` and then converts it, so a bad state is an error while an unreadable size becomes 0.
 */
#include "cli/cluster/cluster.h"

#include <cmath>

#include "cli/pflag/size.h"
#include "cluster/size/text.h"

namespace calmora::cli::cluster {

namespace cs = graph::clusterstate;

void Cluster::WriteJSON(json::Writer& w) const { WriteCluster(w, Value); }

void WriteCluster(json::Writer& w, const graph::publicclient::Cluster& c) {
  json::Encode(w, ViewOf(c));
}

Status Cluster::ReadJSON(const boost::json::value& v) {
  cluster in;
  if (Status st = json::Decode(v, in); !st) return st;
  Result<graph::publicclient::Cluster> out = OutputToServiceCluster(std::move(in));
  if (!out) return Fail(out.error());
  // Assigned last, after both the decoding and the conversion have succeeded, so an error in
  // either leaves the old value.
  Value = std::move(*out);
  return Ok();
}

cluster_view ViewOf(const graph::publicclient::Cluster& c) {
  cluster_view out;
  out.Name = c.Name;
  out.ClusterID = c.ClusterID;
  if (c.Cell) out.Cell = cell::ViewOf(*c.Cell);
  out.Size = calmora::cluster::size::MilliUnitsToString(c.Info.MilliUnits);
  out.State = stateToString(c.Info.State);
  if (c.Version) out.Version = c.Version->SemVer;
  if (c.Info.FirewallRanges) out.FirewallRanges = *c.Info.FirewallRanges;
  out.CreatedAt = c.CreatedAt;
  out.ExpiresAt = c.ExpiresAt;
  out.TerminatedAt = c.TerminatedAt;
  return out;
}

Result<graph::publicclient::Cluster> OutputToServiceCluster(cluster in) {
  // The state is the only member whose conversion can fail, so it is checked before anything is
  // moved out of `in`.
  Result<cs::ClusterState> state = stringToState(in.State);
  if (!state) return Fail(state.error());
  graph::publicclient::Cluster out;
  out.Name = std::move(in.Name);
  out.ClusterID = in.ClusterID;
  out.CreatedAt = in.CreatedAt;
  out.ExpiresAt = in.ExpiresAt;
  out.TerminatedAt = in.TerminatedAt;
  if (in.Cell) out.Cell = cell::OutputCellToGraphCell(*in.Cell);
  out.Version = stringToVersion(in.Version);
  out.Info.MilliUnits = stringToMilliUnits(in.Size);
  out.Info.State = *state;
  // An empty list becomes an absent one, so the two cannot be told apart after a round trip.
  if (!in.FirewallRanges.empty()) out.Info.FirewallRanges = std::move(in.FirewallRanges);
  return out;
}

std::string stateToString(cs::ClusterState s) {
  if (s == cs::Pausing) return "Suspending";
  if (s == cs::Paused) return "Suspended";
  return s.String();
}

Result<cs::ClusterState> stringToState(std::string_view t) {
  if (t == "Suspending") return cs::Pausing;
  if (t == "Suspended") return cs::Paused;
  cs::ClusterState s;
  if (Status st = s.UnmarshalText(t); !st) {
    // Replaces the parser's own error with one that quotes the text as the user gave it.
    return Fail(Errorf("{} does not belong to ClusterState values", t));
  }
  return s;
}

std::optional<std::string> versionToString(const Box<graph::Version>& v) {
  if (!v) return std::nullopt;
  // A version with empty text still counts as present; only a missing record gives no value.
  return v->SemVer;
}

Box<graph::Version> stringToVersion(const std::optional<std::string>& v) {
  if (!v) return nullptr;
  graph::Version out;
  out.SemVer = *v;
  return out;
}

std::int64_t stringToMilliUnits(std::string_view t) {
  // The number is read as a float and widened before scaling, which keeps its rounding: "0.7" is
  // about 0.69999999 as a float, so the product is about 699.99999 and truncates to 699.
  Result<float> f = pflag::ParseFloat32(t);
  if (!f) return 0;
  const double milli = static_cast<double>(*f) * 1000;
  // Converting a value outside the range of the count is undefined, and a
  // size that large or not a number at all carries no size.
  if (!std::isfinite(milli) || milli >= 0x1p63 || milli < -0x1p63) return 0;
  // The lower limit, -2^63, fits the result type but 2^63 does not, so the check above admits the
  // first and refuses the second.
  return static_cast<std::int64_t>(milli);
}

}  // namespace calmora::cli::cluster

CALMORA_JSON_RECORD(calmora::cli::cluster::cluster)
