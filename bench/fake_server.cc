// A minimal State Service for benchmarks: answers the organizations, clusters
// and cluster queries on POST /public from bodies built once at start, so that
// the server's own cost stays out of the client's figures. Listens on
// 127.0.0.1 only, prints "listening on http://127.0.0.1:PORT", and stops by
// itself after --lifetime seconds.
//
//   fake_server [--clusters N] [--record DIR] [--lifetime SECONDS]
//
// --record writes each request's headers and body to DIR/N.headers and
// DIR/N.body, so that another client can replay exactly the same requests.
#include <fmt/core.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr std::string_view kOrganizations =
    R"J({"data":{"organizations":[{"name":"Bench Organization","orgID":"9373575f-e129-4486-88de-099bc78a66f2",)J"
    R"J("projects":[{"projectID":"7e70ceb8-7f0c-4aba-b772-5e7f718a6534","orgID":"9373575f-e129-4486-88de-099bc78a66f2","name":"Bench Project"}],)J"
    R"J("cells":[{"cellID":"af68f080-dcb7-49de-93fc-0e976c3a5536","region":"US West 1 (Oregon)","provider":"AWS","bottomlessEnabled":true},)J"
    R"J({"cellID":"ed6e35b5-8f64-481e-ada6-d0919561d21f","region":"US East 1 (N. Virginia)","provider":"AWS","bottomlessEnabled":false},)J"
    R"J({"cellID":"985f66db-2e69-4ab0-93fd-46aa6bb1498f","region":"Europe West 2 (London)","provider":"GCP","bottomlessEnabled":true},)J"
    R"J({"cellID":"cf047b5b-e317-42ca-ae68-02fe181b1cb1","region":"East US (Virginia)","provider":"Azure","bottomlessEnabled":false}],)J"
    R"J("subscriptions":[{"plan":"CloudStandardV1","expiredAt":null}]}]}})J";

// The shape the command line's cluster selection asks for. The index varies
// the identifier, name, times, state and size so that answers are not one
// text repeated.
void AppendCluster(std::string& out, unsigned i) {
  static constexpr const char* kStates[] = {"Active", "Active", "Active", "Paused", "Terminated"};
  static constexpr const char* kCells[] = {
      R"J({"cellID":"af68f080-dcb7-49de-93fc-0e976c3a5536","region":"US West 1 (Oregon)","provider":"AWS","bottomlessEnabled":true})J",
      R"J({"cellID":"985f66db-2e69-4ab0-93fd-46aa6bb1498f","region":"Europe West 2 (London)","provider":"GCP","bottomlessEnabled":true})J",
      R"J({"cellID":"cf047b5b-e317-42ca-ae68-02fe181b1cb1","region":"East US (Virginia)","provider":"Azure","bottomlessEnabled":false})J"};
  const char* state = kStates[i % 5];
  const bool terminated = i % 5 == 4;
  fmt::format_to(
      std::back_inserter(out),
      R"J({{"clusterID":"6ba7b810-9dad-41d1-80b4-{:012x}","name":"cluster-{}",)J"
      R"J("createdAt":"2024-03-{:02}T08:{:02}:{:02}.{:03}Z","expiresAt":{},"terminatedAt":{},)J"
      R"J("attributes":["Bottomless"],"cell":{},)J"
      R"J("info":{{"state":"{}","firewallRanges":["10.{}.0.0/16","192.168.{}.0/24"],"units":{},"milliUnits":{}}},)J"
      R"J("version":{{"semVer":"8.1.{}"}}}})J",
      i, i, 1 + i % 28, i % 60, (i / 60) % 60, i % 1000,
      i % 7 == 0 ? R"J("2030-01-01T00:00:00Z")J" : "null",
      terminated ? R"J("2024-04-01T12:00:00Z")J" : "null", kCells[i % 3], state, i % 256, i % 256,
      1 + i % 4, 1000 * (1 + i % 4), i % 30);
}

std::string ClusterList(unsigned n) {
  std::string out = R"J({"data":{"clusters":[)J";
  out.reserve(static_cast<std::size_t>(n) * 420 + 64);
  for (unsigned i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    AppendCluster(out, i);
  }
  out += "]}}";
  return out;
}

std::string OneCluster() {
  std::string out = R"J({"data":{"cluster":)J";
  AppendCluster(out, 0);
  out += "}}";
  return out;
}

[[noreturn]] void Usage() {
  std::fputs("usage: fake_server [--clusters N] [--record DIR] [--lifetime SECONDS]\n", stderr);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long clusters = 10;
  unsigned long lifetime = 600;
  std::string record_dir;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (i + 1 >= argc) Usage();
    char* end = nullptr;
    if (a == "--clusters") {
      clusters = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0' || clusters > 5'000'000) Usage();
    } else if (a == "--lifetime") {
      lifetime = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0' || lifetime == 0 || lifetime > 3600) Usage();
    } else if (a == "--record") {
      record_dir = argv[++i];
    } else {
      Usage();
    }
  }

  const std::string list = ClusterList(static_cast<unsigned>(clusters));
  const std::string one = OneCluster();
  std::atomic<int> requests{0};

  httplib::Server server;
  // The head and a streamed body go out in separate writes: without this a
  // short answer waits for the client's delayed acknowledgement (about 40 ms).
  server.set_tcp_nodelay(true);
  server.Post("/public", [&](const httplib::Request& req, httplib::Response& res) {
    const int n = requests.fetch_add(1);
    if (!record_dir.empty()) {
      std::ofstream h(fmt::format("{}/{}.headers", record_dir, n));
      for (const auto& [k, v] : req.headers) {
        // Transport headers are curl's own business; the rest is replayed.
        if (k == "Host" || k == "Content-Length" || k == "REMOTE_ADDR" || k == "REMOTE_PORT" ||
            k == "LOCAL_ADDR" || k == "LOCAL_PORT")
          continue;
        h << k << ": " << v << '\n';
      }
      std::ofstream(fmt::format("{}/{}.body", record_dir, n), std::ios::binary) << req.body;
    }
    const std::string* body = nullptr;
    if (req.body.find("organizations") != std::string::npos) {
      res.set_content(kOrganizations.data(), kOrganizations.size(), "application/json");
      return;
    } else if (req.body.find("clusters(") != std::string::npos) {
      body = &list;
    } else if (req.body.find("cluster(") != std::string::npos) {
      body = &one;
    } else {
      res.set_content(R"J({"errors":[{"message":"unknown operation"}]})J", "application/json");
      return;
    }
    // Served straight from the prepared text: no copy per request.
    res.set_content_provider(
        body->size(), "application/json",
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          sink.write(body->data() + offset, std::min<std::size_t>(length, 1 << 20));
          return true;
        });
  });

  const int port = server.bind_to_any_port("127.0.0.1");
  if (port < 0) {
    std::fputs("fake_server: cannot listen on 127.0.0.1\n", stderr);
    return 1;
  }
  std::printf("listening on http://127.0.0.1:%d (%zu bytes of cluster list)\n", port, list.size());
  std::fflush(stdout);

  std::thread stopper([&server, lifetime] {
    std::this_thread::sleep_for(std::chrono::seconds(lifetime));
    server.stop();
  });
  stopper.detach();
  server.listen_after_bind();
  return 0;
}
