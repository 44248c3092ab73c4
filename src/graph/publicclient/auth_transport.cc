/*
 * Decorates a transport: the factory moves the next stage and the key into a stage object, whose
 * RoundTrip writes two headers into the caller's request and then delegates.
 */
#include "graph/publicclient/auth_transport.h"

namespace calmora::graph::publicclient {

namespace {

class authTransport final : public http::Transport {
 public:
  authTransport(std::shared_ptr<trace::Iface> tracer, std::shared_ptr<http::Transport> transport,
                std::string bearer)
      : tracer_(std::move(tracer)), transport_(std::move(transport)), bearer_(std::move(bearer)) {}

  Result<http::Response> RoundTrip(http::Request& request) override {
    // The headers stay on the caller's request after the call. An empty key is not refused: the
    // value is then "Bearer " with nothing after it.
    request.headers.Set("Authorization", "Bearer " + bearer_);
    request.headers.Set("Content-Type", "application/json");
    // The wrapped stage must not be null, as it is used unchecked; the tracer may be.
    return transport_->RoundTrip(request);
  }

 private:
  std::shared_ptr<trace::Iface> tracer_;  // kept for the stack's lifetime; records nothing
  std::shared_ptr<http::Transport> transport_;
  std::string bearer_;
};

}  // namespace

std::shared_ptr<http::Transport> AuthTransport(std::shared_ptr<trace::Iface> tracer,
                                               std::shared_ptr<http::Transport> transport,
                                               std::string api_key) {
  return std::make_shared<authTransport>(std::move(tracer), std::move(transport),
                                         std::move(api_key));
}

}  // namespace calmora::graph::publicclient
