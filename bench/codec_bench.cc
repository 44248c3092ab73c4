// Decoding and encoding a cluster list of 10,000 clusters, the size of a
// large organization's answer. Throughput is reported in bytes of JSON text
// per second.
#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <string>
#include <vector>

#include "base/json/codec.h"
#include "base/json/reader.h"
#include "graph/publicclient/records.h"

namespace {

using calmora::graph::publicclient::Cluster;

// One cluster as the default cluster selection returns it; %04x varies the
// identifiers so that no two clusters are the same text.
std::string ClusterText(int i) {
  return fmt::format(
      R"({{"clusterID":"6ba7b810-9dad-11d1-80b4-00c04fd4{0:04x}","ownerID":"3f2504e0-4f89-11d3-9a0c-0305e82c3301",)"
      R"("name":"cluster-{0}","profile":"Production","createdAt":"2021-08-05T16:28:19.718Z",)"
      R"("expiresAt":null,"terminatedAt":null,"firstJWTUserSyncAt":"2021-08-05T16:30:00Z","kind":"V2",)"
      R"("attributes":["Bottomless"],"cell":{{"cellID":"c1d2e3f4-0000-4000-8000-000000000005",)"
      R"("name":"Frankfurt","region":"eu-central-1","provider":"AWS","createdAt":"2020-01-02T03:04:05+02:00",)"
      R"("bottomlessEnabled":true}},"info":{{"state":"Active","studioURL":"https://studio.example/c/{0}",)"
      R"("masterEndpoint":"m{0}.example:3306","appEndpoint":"a{0}.example:3306","redundancyLevel":1,)"
      R"("firewallRanges":["10.0.0.0/8","192.168.0.0/16"],"units":1,"milliUnits":1000,)"
      R"("openPorts":{{"mysqlDDL":3306,"mysqlDML":3307,"websocket":443}}}},"reports":[],)"
      R"("version":{{"releaseID":"c1d2e3f4-0000-4000-8000-000000000006","semVer":"8.1.2",)"
      R"("hash":"abc123","channel":"production"}},"grafanaOrg":"g-{0}"}})",
      i);
}

const std::string& ListText() {
  static const std::string text = [] {
    std::string s = "[";
    for (int i = 0; i < 10000; ++i) {
      if (i > 0) s += ',';
      s += ClusterText(i);
    }
    s += ']';
    return s;
  }();
  return text;
}

// Decoding from an already parsed value: the record codec alone.
void BM_DecodeClusters(benchmark::State& state) {
  const std::string& text = ListText();
  const boost::json::value v = calmora::json::ParseFirstValue(text).value();
  for (auto _ : state) {
    std::vector<Cluster> out;
    if (!calmora::json::Decode(v, out)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeClusters)->Unit(benchmark::kMillisecond);

// Parsing the text and decoding it, as an answer is handled.
void BM_ParseAndDecodeClusters(benchmark::State& state) {
  const std::string& text = ListText();
  for (auto _ : state) {
    std::vector<Cluster> out;
    if (!calmora::json::DecodeText(text, out)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndDecodeClusters)->Unit(benchmark::kMillisecond);

// Encoding the decoded list; every member is written, so the text is larger
// than the answer it came from.
void BM_EncodeClusters(benchmark::State& state) {
  std::vector<Cluster> clusters;
  if (!calmora::json::DecodeText(ListText(), clusters)) {
    state.SkipWithError("decode failed");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    calmora::Result<std::string> s = calmora::json::EncodeToString(clusters);
    if (!s) state.SkipWithError("encode failed");
    bytes = s->size();
    benchmark::DoNotOptimize(s->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeClusters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
