// The cluster output record: the flat summary in which the command line
// shows a cluster, with the size as users type it and the state names users
// know ("Suspending" and "Suspended" for the service's Pausing and Paused),
// and the conversions between those texts and the service's values.
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/box.h"
#include "base/error.h"
#include "base/json/codec.h"
#include "base/json/writer.h"
#include "base/timestamp.h"
#include "cli/cell/cell.h"
#include "graph/enums/clusterstate.h"
#include "graph/publicclient/records.h"
#include "graph/version.h"
#include "util/objectid.h"

namespace calmora::cli::cluster {

// The output record, the one description of its JSON form. `region`,
// `version`, `expiresAt` and `terminatedAt` are left out when absent,
// `firewallRanges` when empty (absent in the service record or not).
struct cluster {
  std::string Name;
  calmora::util::ObjectID ClusterID;
  std::optional<cell::cell> Cell;
  std::string Size;
  std::string State;
  std::optional<std::string> Version;
  std::vector<std::string> FirewallRanges;
  Timestamp CreatedAt;
  std::optional<Timestamp> ExpiresAt;
  std::optional<Timestamp> TerminatedAt;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("name", &cluster::Name), json::Member("clusterID", &cluster::ClusterID),
      json::Member("region", &cluster::Cell).OmitEmpty(), json::Member("size", &cluster::Size),
      json::Member("state", &cluster::State),
      json::Member("version", &cluster::Version).OmitEmpty(),
      json::Member("firewallRanges", &cluster::FirewallRanges).OmitEmpty(),
      json::Member("createdAt", &cluster::CreatedAt),
      json::Member("expiresAt", &cluster::ExpiresAt).OmitEmpty(),
      json::Member("terminatedAt", &cluster::TerminatedAt).OmitEmpty());
};

// Sets every member of `out` to the output form of the service cluster `c`,
// keeping the storage of its texts and lists.
void ServiceClusterToOutput(const graph::publicclient::Cluster& c, cluster& out);
// The service cluster an output record describes: every member of the
// service record that the output form does not carry stays at its zero
// value.
Result<graph::publicclient::Cluster> OutputToServiceCluster(cluster in);

// A service cluster with the output record's JSON form.
struct Cluster {
  graph::publicclient::Cluster Value;

  void WriteJSON(json::Writer& w) const;
  // Builds a service record holding only what the output form carries. On
  // an error the record is left as it was.
  Status ReadJSON(const boost::json::value& v);
};

// Writes the output form of a service cluster, as Cluster::WriteJSON does,
// without taking the record.
void WriteCluster(json::Writer& w, const graph::publicclient::Cluster& c);

// Pausing reads "Suspending", Paused "Suspended"; other states their names.
std::string stateToString(graph::clusterstate::ClusterState s);
// The inverse, which also takes "Pausing" and "Paused"; exact, case included.
Result<graph::clusterstate::ClusterState> stringToState(std::string_view t);

std::optional<std::string> versionToString(const Box<graph::Version>& v);
// A present text gives a record whose only member set is SemVer.
Box<graph::Version> stringToVersion(const std::optional<std::string>& v);

// The thousandths of a unit of a size text, read as the size flag reads
// numbers and truncated toward zero ("0.7" gives 699). A text that is no
// number, or one whose thousandths no count can hold, gives 0.
std::int64_t stringToMilliUnits(std::string_view t);

}  // namespace calmora::cli::cluster

// Compiled once, in cli/cluster/cluster.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::cli::cluster::cluster)
