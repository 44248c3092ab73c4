#include "cli/cluster/cluster.h"

#include <cmath>

#include "cli/pflag/size.h"
#include "cluster/size/text.h"

namespace calmora::cli::cluster {

namespace cs = graph::clusterstate;

void cluster::Write(json::Writer& w) const {
  w.BeginObject();
  w.Key("name");
  w.String(Name);
  w.Key("clusterID");
  ClusterID.WriteJSON(w);
  if (Cell) {
    w.Key("region");
    Cell->WriteJSON(w);
  }
  w.Key("size");
  w.String(Size);
  w.Key("state");
  w.String(State);
  if (Version) {
    w.Key("version");
    w.String(*Version);
  }
  if (FirewallRanges && !FirewallRanges->empty()) {
    w.Key("firewallRanges");
    json::Encode(w, *FirewallRanges);
  }
  w.Key("createdAt");
  CreatedAt.WriteJSON(w);
  if (ExpiresAt) {
    w.Key("expiresAt");
    ExpiresAt->WriteJSON(w);
  }
  if (TerminatedAt) {
    w.Key("terminatedAt");
    TerminatedAt->WriteJSON(w);
  }
  w.EndObject();
}

void Cluster::WriteJSON(json::Writer& w) const {
  cluster out;
  out.Name = Value.Name;
  out.ClusterID = Value.ClusterID;
  if (Value.Cell) out.Cell = cell::Cell{*Value.Cell};
  out.Size = calmora::cluster::size::MilliUnitsToString(Value.Info.MilliUnits);
  out.State = stateToString(Value.Info.State);
  out.Version = versionToString(Value.Version);
  out.FirewallRanges = Value.Info.FirewallRanges;
  out.CreatedAt = Value.CreatedAt;
  out.ExpiresAt = Value.ExpiresAt;
  out.TerminatedAt = Value.TerminatedAt;
  out.Write(w);
}

Status Cluster::ReadJSON(const boost::json::value& v) {
  cluster in;
  if (Status st = json::Decode(v, in); !st) return st;
  Result<cs::ClusterState> state = stringToState(in.State);
  if (!state) return Fail(state.error());

  graph::publicclient::Cluster out;
  out.Name = std::move(in.Name);
  out.ClusterID = in.ClusterID;
  out.CreatedAt = in.CreatedAt;
  out.ExpiresAt = in.ExpiresAt;
  out.TerminatedAt = in.TerminatedAt;
  if (in.Cell) out.Cell = std::move(in.Cell->Value);
  out.Version = stringToVersion(in.Version);
  out.Info.MilliUnits = stringToMilliUnits(in.Size);
  out.Info.State = *state;
  out.Info.FirewallRanges = std::move(in.FirewallRanges);
  Value = std::move(out);
  return Ok();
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
    return Fail(Errorf("{} does not belong to ClusterState values", t));
  }
  return s;
}

std::optional<std::string> versionToString(const Box<graph::Version>& v) {
  if (!v) return std::nullopt;
  return v->SemVer;
}

Box<graph::Version> stringToVersion(const std::optional<std::string>& v) {
  if (!v) return nullptr;
  graph::Version out;
  out.SemVer = *v;
  return out;
}

std::int64_t stringToMilliUnits(std::string_view t) {
  Result<float> f = pflag::ParseFloat32(t);
  if (!f) return 0;
  const double milli = static_cast<double>(*f) * 1000;
  // Converting a value outside the range of the count is undefined, and a
  // size that large or not a number at all carries no size.
  if (!std::isfinite(milli) || milli >= 0x1p63 || milli < -0x1p63) return 0;
  return static_cast<std::int64_t>(milli);
}

}  // namespace calmora::cli::cluster
