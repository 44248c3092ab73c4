// The answer handling of the GraphQL runner: an HTTP status and a body,
// delivered in pieces of a size the input chooses, decoded into the records
// the command line asks for.
//
// Input: two bytes of status, one byte of piece size, one byte choosing the
// operation, then the body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/http/transport.h"
#include "graph/publicclient/client.h"
#include "graph/publicclient/graphql.h"
#include "graph/publicclient/records.h"

namespace {

using namespace calmora;
using namespace calmora::graph::publicclient;

// Answers every request with the status and body it was made with.
class CannedTransport : public http::Transport {
 public:
  CannedTransport(int status, std::size_t piece, std::string_view body)
      : status_(status), piece_(piece), body_(body) {}

  Result<http::Response> RoundTrip(http::Request& request) override {
    http::Response resp;
    resp.status = status_;
    resp.headers.Set("Content-Type", "application/json");
    if (!request.body_sink) {
      resp.body = std::string(body_);
      return resp;
    }
    for (std::size_t at = 0; at < body_.size(); at += piece_) {
      if (!request.body_sink(body_.substr(at, piece_))) break;
    }
    return resp;
  }

 private:
  int status_;
  std::size_t piece_;
  std::string_view body_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int status = (data[0] << 8 | data[1]) % 600;
  const std::size_t piece = std::max<std::size_t>(1, data[2]);
  const std::uint8_t op = data[3];
  const std::string_view body(reinterpret_cast<const char*>(data) + 4, size - 4);

  auto transport = std::make_shared<CannedTransport>(status, piece, body);
  auto runner = std::make_shared<Runner>("http://state.invalid/public", transport);
  Client client(runner, nullptr);
  const Context ctx = Context::Background();

  switch (op % 6) {
    case 0:
      (void)client.Organizations(ctx);
      break;
    case 1: {
      const ClustersParams params;
      (void)client.Clusters(ctx, &params);
      break;
    }
    case 2:
      (void)client.Cluster(ctx, util::ObjectID());
      break;
    case 3:
      (void)client.ClusterPause(ctx, graph::ClusterPauseInput{});
      break;
    case 4: {
      // The whole data value, as a caller without a result field gets it.
      GraphQLRequest req("query { organizations { orgID } }");
      (void)runner->Run(ctx, req, [](const boost::json::value&) { return Ok(); });
      break;
    }
    default: {
      Organization org;
      GraphQLRequest req("query { organization { orgID } }");
      (void)runner->Run(ctx, req, org);
      break;
    }
  }
  return 0;
}
