// Writing the output envelope of list-clusters: the success envelope around
// the output records of 10,000 clusters, indented as the program prints it.
// Throughput is in bytes of envelope text per second.
#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/json/codec.h"
#include "cli/cluster/cluster.h"
#include "cli/responder/responder.h"
#include "graph/publicclient/records.h"

namespace {

namespace cluster = calmora::cli::cluster;

struct listOutput {
  std::vector<cluster::Cluster> Clusters;
  static constexpr auto kMembers =
      std::make_tuple(calmora::json::Member("clusters", &listOutput::Clusters));
};

// The fields the command line's cluster selection asks for.
std::string ListText(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) s += ',';
    s += fmt::format(
        R"J({{"clusterID":"6ba7b810-9dad-41d1-80b4-{:012x}","name":"cluster-{}",)J"
        R"J("createdAt":"2024-03-01T08:30:00.{:03}Z","expiresAt":null,"terminatedAt":null,)J"
        R"J("attributes":["Bottomless"],"cell":{{"cellID":"af68f080-dcb7-49de-93fc-0e976c3a5536",)J"
        R"J("region":"US West 1 (Oregon)","provider":"AWS","bottomlessEnabled":true}},)J"
        R"J("info":{{"state":"Active","firewallRanges":["10.0.0.0/8"],"units":1,"milliUnits":1000}},)J"
        R"J("version":{{"semVer":"8.1.20"}}}})J",
        i, i, i % 1000);
  }
  return s + "]";
}

void BM_ListClustersEnvelope(benchmark::State& state) {
  std::vector<calmora::graph::publicclient::Cluster> records;
  if (!calmora::json::DecodeText(ListText(10000), records)) {
    state.SkipWithError("decode failed");
    return;
  }
  listOutput out;
  for (auto& r : records) out.Clusters.push_back(cluster::Cluster{std::move(r)});
  const calmora::cli::responder::Data data(std::move(out));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream sink;
    auto responder = calmora::cli::responder::New(sink);
    if (!responder->Success(data)) {
      state.SkipWithError("envelope failed");
      return;
    }
    bytes = sink.view().size();
    benchmark::DoNotOptimize(sink.view().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ListClustersEnvelope)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
