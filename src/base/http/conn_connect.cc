// Opening the connection: the host's addresses, tried in turn with the
// next one started while an earlier one is still pending; then, as the
// endpoint asks, the tunnel through the proxy and the TLS handshake
// (conn_tls.cc).
#include <poll.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/http/conn_internal.h"

namespace calmora::http::conn {
namespace {

// The addresses in the order they are tried: the resolver's order (which
// ranks them by preference), the two address families taking turns so that
// a family that fails as a whole costs one step, not one step per address.
std::vector<tcp::endpoint> Alternating(std::vector<tcp::endpoint> addrs) {
  if (addrs.empty()) return addrs;
  std::vector<tcp::endpoint> first, other, out;
  const bool v6 = addrs.front().address().is_v6();
  for (const auto& a : addrs) (a.address().is_v6() == v6 ? first : other).push_back(a);
  for (std::size_t i = 0; i < first.size() || i < other.size(); ++i) {
    if (i < first.size()) out.push_back(first[i]);
    if (i < other.size()) out.push_back(other[i]);
  }
  return out;
}

// How long an attempt has before the next address is tried beside it.
constexpr std::chrono::milliseconds kNextAddressAfter{250};

}  // namespace

// A kept connection the server has closed meanwhile (or written to out of
// turn) is not reused. A close on its way may not have arrived yet: Send
// covers that race.
bool BeastConnection::Usable() {
  if (!tcp_ && !tls_) return false;
  if (adopted_) return true;
  pollfd p{Lowest().socket().native_handle(), POLLIN, 0};
  if (::poll(&p, 1, 0) != 0) {
    Close();
    return false;
  }
  return true;
}

std::string ConnectReason(const error_code& ec) {
  // The resolver's own words ("Host not found (authoritative)") name no
  // name; the system's are kept, lower-cased where a sentence starts
  // ("Connection refused", "Too many open files").
  if (ec == asio::error::host_not_found || ec == asio::error::no_data) return "name not found";
  if (ec == asio::error::host_not_found_try_again) {
    return "name not found: the resolver did not answer";
  }
  std::string text = ec.message();
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// Connects to the first of `addrs` that accepts, all within `limit`: the
// next address is tried kNextAddressAfter after the one before while that
// one is still pending (at once when it fails), so an address that drops
// connection attempts costs a quarter of a second, not the whole limit.
// The first connection made wins; the others are abandoned.
Outcome BeastConnection::ConnectFirst(const std::vector<tcp::endpoint>& addrs,
                                      std::chrono::milliseconds limit) {
  std::vector<std::unique_ptr<tcp::socket>> tries;
  std::optional<tcp::socket> won;
  asio::steady_timer deadline(ioc_), next_timer(ioc_);
  error_code last = asio::error::host_not_found;
  std::size_t next = 0, pending = 0;
  bool timed_out = false;
  auto give_up = [&] {
    error_code ignored;
    for (auto& s : tries) s->close(ignored);
    deadline.cancel();
    next_timer.cancel();
  };
  std::function<void()> start_next = [&] {
    if (won || timed_out || next == addrs.size()) return;
    tcp::socket* s = tries.emplace_back(std::make_unique<tcp::socket>(ioc_)).get();
    ++pending;
    s->async_connect(addrs[next++], [&, s](error_code e) {
      --pending;
      if (won || timed_out || e == asio::error::operation_aborted) return;
      if (!e) {
        won.emplace(std::move(*s));
        give_up();
        return;
      }
      last = e;
      if (next < addrs.size()) {
        start_next();
      } else if (pending == 0) {
        give_up();
      }
    });
    next_timer.expires_after(kNextAddressAfter);
    next_timer.async_wait([&](error_code e) {
      if (!e) start_next();
    });
  };
  if (addrs.empty()) {
    Outcome out;
    out.failure = Failure::kConnection;
    out.detail = ConnectReason(last);
    return out;
  }
  deadline.expires_after(limit);
  deadline.async_wait([&](error_code e) {
    if (e || won) return;
    timed_out = true;
    give_up();
  });
  start_next();
  Run();

  Outcome out;
  if (won) {
    tcp_.emplace(std::move(*won));
    return out;
  }
  out.timed_out = timed_out;
  out.failure = timed_out ? Failure::kConnectionTimeout : Failure::kConnection;
  out.detail = timed_out ? beast::error_code(beast::error::timeout).message() : ConnectReason(last);
  return out;
}

Outcome BeastConnection::Connect(const Exchange& ex) {
  Outcome out;
  const bool via_proxy = ep_.proxy.has_value();
  const std::string& host = via_proxy ? ep_.proxy->host : ep_.host;
  const int port = via_proxy ? ep_.proxy->port : ep_.port;

  std::vector<tcp::endpoint> addrs;
  error_code ec;
  if (!ep_.addresses.empty()) {
    for (const auto& [address, p] : ep_.addresses) {
      addrs.emplace_back(asio::ip::make_address(address), static_cast<unsigned short>(p));
    }
  } else {
    tcp::resolver resolver(ioc_);
    auto flags = tcp::resolver::numeric_service;
    if (net::IsIPAddress(host)) flags |= tcp::resolver::numeric_host;
    const auto found = resolver.resolve(host, std::to_string(port), flags, ec);
    if (ec) {
      out.failure = Failure::kConnection;
      out.at_proxy = via_proxy;
      out.detail = ConnectReason(ec);
      return out;
    }
    for (const auto& entry : found) addrs.push_back(entry.endpoint());
  }
  out = ConnectFirst(Alternating(std::move(addrs)), ex.connect);
  if (out.failure != Failure::kNone) {
    out.at_proxy = via_proxy;
    Close();
    return out;
  }
  // Head and body leave in one write, but a request must never wait for
  // the acknowledgement of the one before.
  tcp_->socket().set_option(tcp::no_delay(true), ec);

  if (ep_.https && via_proxy) {
    out = Tunnel(ex);
    if (out.failure != Failure::kNone) {
      Close();
      return out;
    }
  }
  if (ep_.https) {
    out = Handshake(ex);
    if (out.failure != Failure::kNone) Close();
  }
  return out;
}

// Asks the proxy for a tunnel to the origin. Whatever goes wrong here is the
// proxy's doing, and is reported as such.
Outcome BeastConnection::Tunnel(const Exchange& ex) {
  Outcome out;
  out.at_proxy = true;
  const std::string authority = net::HostPort(ep_.host, ep_.port);
  bhttp::request<bhttp::empty_body> req(bhttp::verb::connect, authority, 11);
  req.set(bhttp::field::host, authority);
  if (!ep_.proxy->user.empty() || !ep_.proxy->password.empty()) {
    req.set(bhttp::field::proxy_authorization,
            net::BasicCredentials(ep_.proxy->user, ep_.proxy->password));
  }
  error_code ec;
  // The whole exchange with the proxy, as the connection itself, within the
  // connect limit; its head within kHeadLimit.
  tcp_->expires_after(ex.connect);
  ec = Write(req);
  bhttp::response_parser<bhttp::empty_body> parser;
  if (!ec) {
    parser.header_limit(kHeadLimit);
    parser.skip(true);  // the answer to CONNECT has no body
    std::size_t head = 0;
    bhttp::async_read_header(*tcp_, buf_, parser, [&](error_code e, std::size_t n) {
      ec = e;
      head = n;
    });
    try {
      Run();
    } catch (const std::length_error&) {
      out.failure = Failure::kFieldTooLarge;
      return out;
    }
    // The parser may take a head a little past its limit when it arrived
    // with more: the limit is the same however the answer was cut.
    if (!ec && head > kHeadLimit) ec = bhttp::error::header_limit;
  }
  tcp_->expires_never();
  if (!ec && parser.get().result_int() != 200) {
    out.failure = Failure::kProxyRefused;
    out.proxy_status = parser.get().result_int();
    return out;
  }
  if (ec) {
    out.timed_out = ec == beast::error::timeout;
    out.phase = Limit::kConnectTunnel;
    out.detail = ec.message();
    if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) {
      out.failure = Failure::kHeadTooLarge;
    } else if (ec.category() == ParserErrors() && ec != bhttp::error::end_of_stream &&
               ec != bhttp::error::partial_message) {
      out.failure = Failure::kMalformed;
    } else {
      out.failure = Failure::kConnection;
    }
    return out;
  }
  // Anything the proxy sent beyond its answer belongs to no one.
  if (buf_.size() != 0) {
    out.failure = Failure::kMalformed;
    out.detail = "data after its answer to CONNECT";
    return out;
  }
  out.at_proxy = false;
  return out;
}

}  // namespace calmora::http::conn
