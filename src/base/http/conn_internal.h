// What the files of the connection share: the connection class, whose
// parts are defined in
//
//   conn.cc          Send, and the HTTP exchange: the request written, its
//                    answer read and parsed
//   conn_stream.cc   one write or read of the stream (the plain one), and a
//                    request written whole
//   conn_connect.cc  opening the connection: resolving, racing the addresses,
//                    the tunnel through a proxy
//   conn_tls.cc      the TLS handshake, its checks of the server's
//                    certificate, and the reads and writes of the TLS stream
//   conn_trust.cc    the TLS client set-up with its trusted certificates
//
// Only these files include this header: it brings in the network headers.
// Those are used with the libraries' compiled parts built once, in
// asiolib.cc and beastlib.cc (the http library sets
// BOOST_ASIO_SEPARATE_COMPILATION and BOOST_BEAST_SEPARATE_COMPILATION for
// everything that uses it).
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http/conn.h"

namespace calmora::http::conn {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using boost::system::error_code;
using tcp = asio::ip::tcp;

// The parser reads the socket into free room of its buffer, up to 64 KiB a
// read; a buffer that room from the start keeps big answers from arriving
// in reads of a few hundred bytes.
inline constexpr std::size_t kReadRoom = 64 << 10;
// The read buffer never holds more: a head at its limit and one read.
inline constexpr std::size_t kBufferLimit = BoundOf(Limit::kReadBuffer).value;
static_assert(kBufferLimit == kHeadLimit + kReadRoom);

// The TLS client set-up, made on the first https connection and kept for
// the process; nullptr, with the reason in `why`, when it cannot be made.
asio::ssl::context* TlsContext(std::string& why);

// True when `host` is an IP address rather than a name.
bool IsIPAddress(const std::string& host);

// RFC 4648 base64, for Proxy-Authorization.
std::string Base64(std::string_view in);

// The category of the HTTP parser's errors.
const boost::system::error_category& ParserErrors();

class BeastConnection final : public Connection {
 public:
  explicit BeastConnection(Endpoint ep) : ep_(std::move(ep)) {}
  // Adopted socket: plain, already connected.
  explicit BeastConnection(int fd);

  Outcome Send(Exchange& ex) override;
  void Close() override;

 private:
  using Buffers = std::vector<asio::const_buffer>;

  beast::tcp_stream& Lowest() { return tls_ ? tls_->next_layer() : *tcp_; }

  // Runs the operations started since the last call to completion.
  void Run() {
    ioc_.restart();
    ioc_.run();
  }

  // One read or write of a stream, begun by `start` with the completion
  // handler it is given, run to its end: the bytes it moved.
  template <typename Start>
  std::size_t RunSome(Start&& start, error_code& ec) {
    std::size_t n = 0;
    start([&](error_code e, std::size_t moved) {
      ec = e;
      n = moved;
    });
    Run();
    return n;
  }

  bool Usable();
  Outcome Connect(const Exchange& ex);
  Outcome ConnectFirst(const std::vector<tcp::endpoint>& addrs, std::chrono::milliseconds limit);
  Outcome Tunnel(const Exchange& ex);
  Outcome Handshake(const Exchange& ex);
  Outcome Carry(Exchange& ex);
  // One write or read of the connection's stream (the TLS stream once there
  // is one). Everything above these two is compiled once, for both streams.
  std::size_t WriteSome(const Buffers& buffers, error_code& ec);
  std::size_t ReadSome(asio::mutable_buffer buffer, error_code& ec);
  std::size_t TlsWriteSome(const Buffers& buffers, error_code& ec);
  std::size_t TlsReadSome(asio::mutable_buffer buffer, error_code& ec);
  // Writes the whole request; made in conn_stream.cc for the two kinds of
  // body sent.
  template <typename Body>
  error_code Write(bhttp::request<Body>& req);
  error_code ReadMore();
  template <typename Parser>
  error_code Parse(Parser& parser, std::size_t& head_left);
  std::size_t LineRoom() const;
  bool MendEmptyReason();
  // Names what a failed exchange most likely means (Outcome::cause).
  void Explain(Outcome& out) const;

  Endpoint ep_;
  bool adopted_ = false;
  asio::io_context ioc_{1};
  std::optional<beast::tcp_stream> tcp_;
  std::optional<beast::ssl_stream<beast::tcp_stream>> tls_;
  beast::flat_buffer buf_{kBufferLimit};
  // Bytes of the answer read from the socket in the current exchange.
  std::uint64_t received_ = 0;
  // The first byte the connection received, or -1.
  int first_byte_ = -1;
  // The server asked for a client certificate during the handshake.
  bool certificate_requested_ = false;
  std::unique_ptr<char[]> piece_;
};

}  // namespace calmora::http::conn
