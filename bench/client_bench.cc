// The client's per-request work besides decoding: expanding a document with
// its fragments, encoding the request envelope, and parsing identifiers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "graph/publicclient/fragments.h"
#include "graph/publicclient/graphql.h"
#include "graph/publicclient/operations.h"
#include "graph/publicclient/records.h"
#include "util/objectid.h"

namespace {

namespace pc = calmora::graph::publicclient;

// The organizations document pulls in the deepest chain of fragments.
void BM_ExpandOrganizations(benchmark::State& state) {
  const pc::FragmentExpander& e = pc::DefaultFragmentExpander();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string doc = e.Expand(pc::kOrganizations.document);
    bytes = doc.size();
    benchmark::DoNotOptimize(doc.data());
  }
  state.counters["doc_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExpandOrganizations);

void BM_ExpandClusters(benchmark::State& state) {
  const pc::FragmentExpander& e = pc::DefaultFragmentExpander();
  for (auto _ : state) {
    std::string doc = e.Expand(pc::kClusters.document);
    benchmark::DoNotOptimize(doc.data());
  }
}
BENCHMARK(BM_ExpandClusters);

// The request body as posted for list-clusters: expanded document plus the
// parameter record.
void BM_RequestEnvelope(benchmark::State& state) {
  const std::string doc = pc::DefaultFragmentExpander().Expand(pc::kClusters.document);
  const pc::ClustersParams params;
  std::size_t bytes = 0;
  for (auto _ : state) {
    pc::GraphQLRequest req(doc);
    req.Var("params", &params);
    calmora::Result<std::string> body = req.Body();
    if (!body) {
      state.SkipWithError("body failed");
      return;
    }
    bytes += body->size();
    benchmark::DoNotOptimize(body->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_RequestEnvelope);

// Identifier texts in the forms a user may type; one item is one parse.
void BM_ParseObjectID(benchmark::State& state) {
  static const std::vector<std::string> kTexts = {
      "6ba7b810-9dad-11d1-80b4-00c04fd430c8",
      "6BA7B810-9DAD-11D1-80B4-00C04FD430C8",
      "6ba7b8109dad11d180b400c04fd430c8",
      "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}",
      "urn:uuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8",
  };
  const std::string& text = kTexts[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::to_string(text.size()) + "-byte form");
  for (auto _ : state) {
    calmora::util::ObjectID id;
    if (!id.UnmarshalText(text)) {
      state.SkipWithError("parse failed");
      return;
    }
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseObjectID)->DenseRange(0, 4);

void BM_FormatObjectID(benchmark::State& state) {
  calmora::util::ObjectID id;
  if (!id.UnmarshalText("6ba7b810-9dad-11d1-80b4-00c04fd430c8")) {
    state.SkipWithError("parse failed");
    return;
  }
  for (auto _ : state) {
    std::string s = id.String();
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatObjectID);

}  // namespace

BENCHMARK_MAIN();
