// The cluster output record: the flat summary in which the command line
// shows a cluster, with the size as users type it and the state names users
// know ("Suspending" and "Suspended" for the service's Pausing and Paused),
// and the conversions between those texts and the service's values.
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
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
// `cluster` holds its own texts and is read back; `cluster_view` shows a
// service cluster's texts and lists where they lie, for writing only.
template <typename Text, typename Texts>
struct basic_cluster {
  Text Name;
  calmora::util::ObjectID ClusterID;
  std::optional<cell::basic_cell<Text>> Cell;
  std::string Size;
  std::string State;
  std::optional<Text> Version;
  Texts FirewallRanges;
  Timestamp CreatedAt;
  std::optional<Timestamp> ExpiresAt;
  std::optional<Timestamp> TerminatedAt;

  static constexpr bool kEncodeOnly = std::is_same_v<Text, std::string_view>;
  static constexpr auto kMembers = std::make_tuple(
      json::Member("name", &basic_cluster::Name),
      json::Member("clusterID", &basic_cluster::ClusterID),
      json::Member("region", &basic_cluster::Cell).OmitEmpty(),
      json::Member("size", &basic_cluster::Size), json::Member("state", &basic_cluster::State),
      json::Member("version", &basic_cluster::Version).OmitEmpty(),
      json::Member("firewallRanges", &basic_cluster::FirewallRanges).OmitEmpty(),
      json::Member("createdAt", &basic_cluster::CreatedAt),
      json::Member("expiresAt", &basic_cluster::ExpiresAt).OmitEmpty(),
      json::Member("terminatedAt", &basic_cluster::TerminatedAt).OmitEmpty());
};
using cluster = basic_cluster<std::string, std::vector<std::string>>;
using cluster_view = basic_cluster<std::string_view, std::span<const std::string>>;

// The output form of the service cluster `c`, which must outlive it.
cluster_view ViewOf(const graph::publicclient::Cluster& c);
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
