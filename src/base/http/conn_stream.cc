// The stream seam: one write or one read of the connection's stream, the
// plain one here and the TLS one in conn_tls.cc, and a request written whole
// through them. The exchange above (conn.cc) is compiled once for both.
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <vector>

#include "base/http/conn_internal.h"

namespace calmora::http::conn {

std::size_t BeastConnection::WriteSome(const Buffers& buffers, error_code& ec) {
  if (tls_) return TlsWriteSome(buffers, ec);
  return RunSome([&](auto done) { tcp_->async_write_some(buffers, done); }, ec);
}

std::size_t BeastConnection::ReadSome(asio::mutable_buffer buffer, error_code& ec) {
  if (tls_) return TlsReadSome(buffer, ec);
  return RunSome([&](auto done) { tcp_->async_read_some(buffer, done); }, ec);
}

// Writes the request whole, as the library's own write of a message does:
// what the serializer has ready goes out in one write of the stream, which
// may take part of it, until nothing is left.
template <typename Body>
error_code BeastConnection::Write(bhttp::request<Body>& req) {
  bhttp::serializer<true, Body> sr(req);
  std::vector<asio::const_buffer> buffers;
  error_code ec;
  while (!sr.is_done()) {
    buffers.clear();
    bool ready = false;
    sr.next(ec, [&](error_code& e, const auto& pieces) {
      e = {};
      ready = true;
      buffers.assign(asio::buffer_sequence_begin(pieces), asio::buffer_sequence_end(pieces));
    });
    if (ec || !ready) break;
    const std::size_t wrote = WriteSome(buffers, ec);
    if (ec) break;
    sr.consume(wrote);
  }
  return ec;
}

// The two kinds of request sent: those of the exchanges (conn.cc) and the
// CONNECT (conn_connect.cc).
template error_code BeastConnection::Write(bhttp::request<bhttp::string_body>& req);
template error_code BeastConnection::Write(bhttp::request<bhttp::empty_body>& req);

}  // namespace calmora::http::conn
