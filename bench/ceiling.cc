// A ceiling for list-clusters: the cluster list answer read from a file,
// parsed whole by Boost.JSON's DOM parser, then printed in the program's own
// envelope with the program's writer and value forms, walking the tree
// directly (no record codec, no network). It only knows the exact member
// names the benchmark server sends, so it is no client; the benchmark
// compares its output with the program's byte for byte.
//
//   list_ceiling ANSWER_FILE > out.json
#include <sys/mman.h>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "base/json/buffer.h"
#include "base/json/writer.h"
#include "base/timestamp.h"
#include "cli/cluster/cluster.h"
#include "cluster/size/text.h"
#include "graph/enums/cloudserviceprovider.h"
#include "graph/enums/clusterstate.h"
#include "util/objectid.h"

namespace {

using namespace calmora;

std::string_view Str(const boost::json::value& v) {
  const boost::json::string& s = v.get_string();
  return {s.data(), s.size()};
}

bool WriteTime(json::Writer& w, const boost::json::value& v) {
  Timestamp t;
  if (!t.ReadJSON(v)) return false;
  t.WriteJSON(w);
  return true;
}

bool WriteCluster(json::Writer& w, const boost::json::object& c) {
  w.BeginObject();
  w.Key("name");
  w.String(Str(c.at("name")));
  w.Key("clusterID");
  util::ObjectID id;
  if (!id.ReadJSON(c.at("clusterID"))) return false;
  id.WriteJSON(w);
  if (const boost::json::value* cell = c.if_contains("cell"); cell && cell->is_object()) {
    const boost::json::object& o = cell->get_object();
    w.Key("region");
    w.BeginObject();
    w.Key("regionID");
    util::ObjectID cell_id;
    if (!cell_id.ReadJSON(o.at("cellID"))) return false;
    cell_id.WriteJSON(w);
    w.Key("region");
    w.String(Str(o.at("region")));
    w.Key("provider");
    graph::cloudserviceprovider::CloudServiceProvider provider;
    if (!provider.ReadJSON(o.at("provider"))) return false;
    provider.WriteJSON(w);
    w.EndObject();
  }
  const boost::json::object& info = c.at("info").get_object();
  w.Key("size");
  w.String(
      calmora::cluster::size::MilliUnitsToString(info.at("milliUnits").to_number<std::int64_t>()));
  w.Key("state");
  graph::clusterstate::ClusterState state;
  if (!state.ReadJSON(info.at("state"))) return false;
  w.String(cli::cluster::stateToString(state));
  if (const boost::json::value* v = c.if_contains("version"); v && v->is_object()) {
    w.Key("version");
    w.String(Str(v->get_object().at("semVer")));
  }
  if (const boost::json::value* r = info.if_contains("firewallRanges");
      r && r->is_array() && !r->get_array().empty()) {
    w.Key("firewallRanges");
    w.BeginArray();
    for (const boost::json::value& e : r->get_array()) w.String(Str(e));
    w.EndArray();
  }
  w.Key("createdAt");
  if (!WriteTime(w, c.at("createdAt"))) return false;
  for (const char* name : {"expiresAt", "terminatedAt"}) {
    if (const boost::json::value* t = c.if_contains(name); t && !t->is_null()) {
      w.Key(name);
      if (!WriteTime(w, *t)) return false;
    }
  }
  w.EndObject();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: list_ceiling ANSWER_FILE\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // The tree in one arena on huge pages where the system gives them, as a
  // DOM parser is best used for a large text (and as the program's output
  // text is held): fresh 4 KiB pages cost more here than parsing.
  const std::size_t room = text.size() * 6 + (std::size_t{64} << 20);
  void* block = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return 1;
  madvise(block, room, MADV_HUGEPAGE);
  boost::json::monotonic_resource arena(static_cast<unsigned char*>(block), room);
  boost::json::error_code ec;
  const boost::json::value answer = boost::json::parse(text, ec, &arena);
  if (ec) {
    std::fprintf(stderr, "list_ceiling: %s\n", ec.message().c_str());
    return 1;
  }
  std::string out;
  json::ReserveMore(out, text.size() + text.size() / 2);
  json::Writer w(out, 2);
  w.BeginObject();
  w.Key("status");
  w.String("success");
  w.Key("data");
  w.BeginObject();
  w.Key("clusters");
  w.BeginArray();
  for (const boost::json::value& c : answer.at("data").at("clusters").get_array()) {
    if (!WriteCluster(w, c.get_object())) {
      std::fputs("list_ceiling: a cluster the benchmark server would not send\n", stderr);
      return 1;
    }
  }
  w.EndArray();
  w.EndObject();
  w.EndObject();
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
