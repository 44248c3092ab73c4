// The network module: connections and exchanges carried by the HTTP
// library. Everything it reports goes back as a wire::Outcome; the program
// turns that into its errors.
#include <exception>
#include <memory>
#include <utility>

#include <httplib.h>

#include "base/http/wire.h"

namespace calmora::http::wire {
namespace {

Failure FailureOf(httplib::Error err) {
  switch (err) {
    case httplib::Error::Success:
      return Failure::kNone;
    case httplib::Error::Connection:
      return Failure::kConnection;
    case httplib::Error::ConnectionTimeout:
      return Failure::kConnectionTimeout;
    case httplib::Error::Read:
      return Failure::kRead;
    case httplib::Error::Write:
      return Failure::kWrite;
    case httplib::Error::SSLConnection:
      return Failure::kTlsConnection;
    case httplib::Error::SSLLoadingCerts:
      return Failure::kTlsLoadingCerts;
    case httplib::Error::SSLServerVerification:
      return Failure::kTlsServerVerification;
    case httplib::Error::Compression:
      return Failure::kCompression;
    case httplib::Error::ExceedRedirectCount:
      return Failure::kTooManyRedirects;
    case httplib::Error::Canceled:
      return Failure::kStopped;
    default:
      return Failure::kOther;
  }
}

class LibConnection final : public Connection {
 public:
  LibConnection(std::unique_ptr<httplib::ClientImpl> client, httplib::SSLClient* tls)
      : client_(std::move(client)), tls_(tls) {}

  Outcome Send(Exchange& ex) override {
    client_->set_connection_timeout(ex.connect);
    client_->set_read_timeout(ex.idle);
    client_->set_write_timeout(ex.idle);

    httplib::Request req;
    req.method = ex.method;
    req.path = ex.path;
    for (const auto& [name, value] : ex.headers) req.headers.emplace(name, value);
    req.body.swap(ex.body);
    req.response_handler = [&](const httplib::Response& r) {
      Fields fields(r.headers.begin(), r.headers.end());
      ex.on_head(r.status, fields);
      return true;
    };
    req.content_receiver = [&](const char* data, std::size_t n, std::uint64_t offset,
                               std::uint64_t total) { return ex.on_data(data, n, offset, total); };

    Outcome out;
    httplib::Response res;
    httplib::Error err = httplib::Error::Success;
    try {
      if (!client_->send(req, res, err)) {
        out.failure = FailureOf(err);
        out.detail = httplib::to_string(err);
        if (out.failure == Failure::kTlsServerVerification && tls_ != nullptr) {
          out.verify_result = tls_->get_openssl_verify_result();
        }
      }
    } catch (const std::exception& e) {
      out.failure = Failure::kOther;
      out.detail = e.what();
    } catch (...) {
      out.failure = Failure::kOther;
      out.detail = "unknown failure";
    }
    ex.body.swap(req.body);
    return out;
  }

  void Close() override { client_->stop(); }

 private:
  std::unique_ptr<httplib::ClientImpl> client_;
  httplib::SSLClient* tls_;  // client_ itself when https, else nullptr
};

class LibDialer final : public Dialer {
 public:
  std::unique_ptr<Connection> Open(const Endpoint& ep) override {
    try {
      std::unique_ptr<httplib::ClientImpl> client;
      httplib::SSLClient* tls = nullptr;
      if (ep.https) {
        auto ssl = std::make_unique<httplib::SSLClient>(ep.host, ep.port);
        ssl->enable_server_certificate_verification(true);
        tls = ssl.get();
        client = std::move(ssl);
      } else {
        client = std::make_unique<httplib::ClientImpl>(ep.host, ep.port);
      }
      if (!client->is_valid()) return nullptr;
      client->set_keep_alive(true);
      client->set_url_encode(false);  // the target is already encoded
      client->set_follow_location(false);
      // Head and body leave in separate writes; without this the body waits
      // for the acknowledgement of the head.
      client->set_tcp_nodelay(true);
      if (ep.proxy) {
        client->set_proxy(ep.proxy->host, ep.proxy->port);
        if (!ep.proxy->user.empty() || !ep.proxy->password.empty()) {
          client->set_proxy_basic_auth(ep.proxy->user, ep.proxy->password);
        }
      }
      return std::make_unique<LibConnection>(std::move(client), tls);
    } catch (...) {
      return nullptr;
    }
  }
};

}  // namespace
}  // namespace calmora::http::wire

extern "C" __attribute__((visibility("default"))) calmora::http::wire::Dialer* calmora_net_dialer(
    int version) {
  if (version != calmora::http::wire::kVersion) return nullptr;
  static calmora::http::wire::LibDialer dialer;
  return &dialer;
}
