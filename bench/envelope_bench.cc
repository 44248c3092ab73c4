// The output envelope of list-clusters over 10,000 clusters: written around
// output records already held (bytes of envelope text per second), and the
// streamed path from answer text to envelope (bytes of answer per second).
#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/json/codec.h"
#include "cli/cluster/cluster.h"
#include "cli/responder/responder.h"
#include "graph/publicclient/client.h"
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
    calmora::Output sink;
    auto responder = calmora::cli::responder::New(sink);
    if (!responder->Success(data)) {
      state.SkipWithError("envelope failed");
      return;
    }
    bytes = sink.text().size();
    benchmark::DoNotOptimize(sink.text().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ListClustersEnvelope)->Unit(benchmark::kMillisecond);

// An answer handed over in pieces as the network would, without a network.
class CannedTransport final : public calmora::http::Transport {
 public:
  explicit CannedTransport(const std::string& answer) : answer_(answer) {}
  calmora::Result<calmora::http::Response> RoundTrip(calmora::http::Request& request) override {
    calmora::http::Response r;
    r.status = 200;
    for (std::size_t i = 0; i < answer_.size(); i += 16384) {
      if (!request.body_sink(std::string_view(answer_).substr(i, 16384))) break;
    }
    return r;
  }

 private:
  const std::string& answer_;
};

// Prints each cluster into the envelope as it is decoded, as list-clusters does.
class printEach final
    : public calmora::graph::publicclient::ElementReceiver<calmora::graph::publicclient::Cluster> {
 public:
  explicit printEach(calmora::json::Writer& w) : w_(w) {}
  calmora::Status Begin() override { return calmora::Ok(); }
  calmora::Status Element(const calmora::graph::publicclient::Cluster& c) override {
    cluster::WriteCluster(w_, c);
    return calmora::Ok();
  }

 private:
  calmora::json::Writer& w_;
};

// The whole of list-clusters after the network: the answer parsed as it
// arrives, each cluster decoded and printed into the envelope. Throughput is
// in bytes of answer per second of wall time: past its first MiB the answer
// is parsed on a second thread, whose time the CPU clock of this one misses.
void BM_ListClustersStreamed(benchmark::State& state) {
  const std::string answer = R"({"data":{"clusters":)" + ListText(10000) + "}}";
  auto runner = std::make_shared<calmora::graph::publicclient::Runner>(
      "http://bench/public", std::make_shared<CannedTransport>(answer));
  const calmora::graph::publicclient::Client client(runner, nullptr);
  const calmora::Context ctx = calmora::Context::Background();
  for (auto _ : state) {
    calmora::Output sink;
    auto responder = calmora::cli::responder::New(sink);
    const calmora::Status st = responder->SuccessFrom([&](calmora::json::Writer& w) {
      w.BeginObject();
      w.Key("clusters");
      w.BeginArray();
      printEach each(w);
      calmora::Status listed = client.ClustersEach(ctx, nullptr, each);
      w.EndArray();
      w.EndObject();
      return listed;
    });
    if (!st || sink.text().find("\"success\"") == std::string_view::npos) {
      state.SkipWithError("listing failed");
      return;
    }
    benchmark::DoNotOptimize(sink.text().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_ListClustersStreamed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
