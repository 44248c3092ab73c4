// The connection: Send, which decides when to connect (conn_connect.cc) and
// when a query goes out once more, and the HTTP exchange itself, the request
// written (through conn_stream.cc, whichever the stream) and its answer read
// and parsed a piece at a time.
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/system/system_error.hpp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http/conn_internal.h"

namespace calmora::http::conn {
namespace {

// Body pieces handed to the sink at most this large.
constexpr std::size_t kPiece = 256 << 10;

// What is wrong with the answer's transfer codings, or "" when nothing is.
// Chunked is the only coding decoded (and the only one a client that asks
// for none should see); it frames the body, so it comes once, and last.
std::string CodingFault(const bhttp::fields& fields) {
  int chunked = 0;
  for (const auto& f : fields) {
    if (f.name() != bhttp::field::transfer_encoding) continue;
    std::string_view rest = f.value();
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      std::string_view coding = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) {
        coding.remove_prefix(1);
      }
      while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) {
        coding.remove_suffix(1);
      }
      if (coding.empty()) continue;
      if (!beast::iequals(coding, "chunked")) {
        return fmt::format("the transfer coding \"{}\" is not supported", coding);
      }
      if (++chunked > 1) return "the transfer coding \"chunked\" is applied more than once";
    }
  }
  return "";
}

}  // namespace

const boost::system::error_category& ParserErrors() {
  return bhttp::make_error_code(bhttp::error::bad_version).category();
}

BeastConnection::BeastConnection(int fd) {
  tcp_.emplace(ioc_);
  error_code ec;
  tcp_->socket().assign(tcp::v4(), fd, ec);
  if (ec) {
    tcp_.reset();
    ::close(fd);
  }
  adopted_ = true;
}

void BeastConnection::Close() {
  tls_.reset();
  if (tcp_) {
    error_code ignored;
    tcp_->socket().close(ignored);
    tcp_.reset();
  }
  buf_.clear();
  first_byte_ = -1;
  certificate_requested_ = false;
}

Outcome BeastConnection::Send(Exchange& ex) {
  Outcome out;
  try {
    bool kept = Usable();
    // Were a kept connection closed while a request that changes something
    // is on its way, nothing would tell whether the server acted on it: such
    // a request goes out on a new connection, which cannot have been closed.
    if (kept && !adopted_ && !ex.idempotent) {
      Close();
      kept = false;
    }
    if (!kept) {
      if (adopted_) {
        out.failure = Failure::kConnection;
        out.detail = "the connection is closed";
        return out;
      }
      out = Connect(ex);
      if (out.failure != Failure::kNone) return out;
    }
    out = Carry(ex);
    // The server closed the kept connection as the query went out (its
    // close and the query crossed): no byte of an answer came, so the query
    // goes once more, on a new connection. Silence is no such close.
    const bool crossed = (out.failure == Failure::kWrite || out.failure == Failure::kRead) &&
                         !out.timed_out && received_ == 0;
    if (kept && !adopted_ && crossed) {
      Close();
      out = Connect(ex);
      if (out.failure == Failure::kNone) out = Carry(ex);
    }
  } catch (const boost::system::system_error& e) {
    // The libraries' own set-up failed, as when no descriptor is left for
    // the event queue: no connection could be opened.
    out = Outcome{};
    out.failure = Failure::kConnection;
    out.detail = ConnectReason(e.code());
  } catch (const std::exception& e) {
    out.failure = Failure::kMalformed;
    out.detail = e.what();
  }
  if (out.failure != Failure::kNone) {
    Explain(out);
    Close();
  }
  return out;
}

// Reads once from the socket into the buffer, at most kReadRoom and never
// beyond the buffer's maximum.
error_code BeastConnection::ReadMore() {
  const std::size_t room = std::min(kReadRoom, buf_.max_size() - buf_.size());
  if (room == 0) return bhttp::error::buffer_overflow;
  error_code ec;
  const asio::mutable_buffer into = buf_.prepare(room);
  const std::size_t got = ReadSome(into, ec);
  if (first_byte_ < 0 && got != 0) first_byte_ = *static_cast<const unsigned char*>(into.data());
  buf_.commit(got);
  received_ += got;
  return ec;
}

// How much of the buffer the parser may see of a line of a chunked body:
// the chunk-size line, or the last chunk with the trailer section, each at
// most kLineLimit from its first byte. The parser takes the line end of the
// chunk before as the start of the next line, so that comes on top.
std::size_t BeastConnection::LineRoom() const {
  const auto* p = static_cast<const char*>(buf_.data().data());
  const bool after_chunk = buf_.size() >= 2 && p[0] == '\r' && p[1] == '\n';
  return kLineLimit + (after_chunk ? 2 : 0);
}

// Hands the parser what the buffer holds, stopping once the head is whole
// (it is looked at before any of the body) or the body piece is full. The
// parser sees no more than `head_left`, what the head may still take (it
// takes a head a line at a time), and no more than LineRoom() of the body:
// a head or a line that does not end within them is too long, however much
// of the answer one read brought.
template <typename Parser>
error_code BeastConnection::Parse(Parser& parser, std::size_t& head_left) {
  error_code ec;
  while (buf_.size() != 0 && !parser.is_done()) {
    const bool head = !parser.is_header_done();
    const std::size_t shown = std::min(buf_.size(), head ? head_left : LineRoom());
    const std::size_t used = parser.put(asio::const_buffer(buf_.data().data(), shown), ec);
    buf_.consume(used);
    if (head) head_left -= used;
    // Body up to a line that has not come whole: the line is looked at
    // again from its own first byte.
    if (ec == bhttp::error::need_more && used != 0 && !head) continue;
    if (ec == bhttp::error::need_more || ec == bhttp::error::need_buffer) return {};
    if (ec || (head && parser.is_header_done()) || used == 0) return ec;
  }
  return {};
}

// "HTTP/1.1 200" with its line end: a status line without a reason phrase
// and without the blank before it. The reason phrase may be empty, but the
// parser wants the blank, so it is put in.
bool BeastConnection::MendEmptyReason() {
  const auto* p = static_cast<const char*>(buf_.data().data());
  const std::string_view line(p, std::min<std::size_t>(buf_.size(), 14));
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (line.size() < 14 || !line.starts_with("HTTP/1.") || line[8] != ' ' || !digit(line[9]) ||
      !digit(line[10]) || !digit(line[11]) || line.substr(12) != "\r\n") {
    return false;
  }
  std::string mended(p, buf_.size());
  mended.insert(12, 1, ' ');
  buf_.clear();
  const auto room = buf_.prepare(mended.size());
  std::memcpy(room.data(), mended.data(), mended.size());
  buf_.commit(mended.size());
  return true;
}

Outcome BeastConnection::Carry(Exchange& ex) {
  Outcome out;
  beast::tcp_stream& lowest = Lowest();
  error_code ec;
  received_ = 0;

  {
    bhttp::request<bhttp::string_body> req;
    req.method_string(ex.method);
    req.target(ex.target);
    req.version(11);
    for (const auto& [name, value] : ex.headers) req.insert(name, value);
    if (ep_.proxy && !ep_.https && (!ep_.proxy->user.empty() || !ep_.proxy->password.empty())) {
      req.set(bhttp::field::proxy_authorization,
              net::BasicCredentials(ep_.proxy->user, ep_.proxy->password));
    }
    const bool has_body =
        !ex.body.empty() || ex.method == "POST" || ex.method == "PUT" || ex.method == "PATCH";
    req.body().swap(ex.body);
    if (has_body) req.content_length(req.body().size());
    lowest.expires_after(ex.idle);
    ec = Write(req);
    req.body().swap(ex.body);
  }
  if (ec) {
    out.failure = Failure::kWrite;
    out.timed_out = ec == beast::error::timeout;
    out.detail = ec.message();
    return out;
  }

  if (buf_.capacity() < kReadRoom) buf_.reserve(kReadRoom);

  auto failed = [&](const error_code& e) {
    out.timed_out = e == beast::error::timeout;
    out.detail = e.message();
    if (e == bhttp::error::header_limit) {
      out.failure = Failure::kHeadTooLarge;
    } else if (e == bhttp::error::end_of_stream || e == bhttp::error::partial_message ||
               e.category() != ParserErrors()) {
      out.failure = Failure::kRead;  // the answer ended, stalled or the socket failed
    } else {
      out.failure = Failure::kMalformed;
    }
    return out;
  };
  using Parser = bhttp::response_parser<bhttp::buffer_body>;
  // Reads more of the answer; where the stream ends, the parser judges
  // whether the answer was whole.
  auto read_more = [&](Parser& parser) {
    error_code e = ReadMore();
    if (e != asio::error::eof) return e;
    if (!parser.got_some()) return error_code(bhttp::error::end_of_stream);
    e = {};
    parser.put_eof(e);
    return e;
  };

  // The head. Interim answers (1xx) come before the final one and are
  // skipped. All of them and the final head must come whole within the
  // idle limit: a head that trickles in, or interim answers that keep on
  // coming, are bounded in time as they are in size.
  std::optional<Parser> parser;
  lowest.expires_after(ex.idle);
  bool arrived = buf_.size() != 0;
  for (int interim = 0;; ++interim) {
    parser.emplace();
    // The parser's own limit counts from where it stands in the head; the
    // head's bytes are counted here (Parse), this only keeps it out of the way.
    parser->header_limit(kHeadLimit + 1);
    parser->body_limit(boost::none);  // big answers are legitimate
    bool looked = false;
    std::size_t head_left = kHeadLimit;
    for (;;) {
      // The blank put into a status line without a reason phrase is no
      // part of what the server sent.
      if (!looked && buf_.size() >= 14) {
        if (MendEmptyReason()) ++head_left;
        looked = true;
      }
      try {
        ec = Parse(*parser, head_left);
      } catch (const std::length_error&) {
        out.failure = Failure::kFieldTooLarge;
        return out;
      }
      if (ec) return failed(ec);
      if (parser->is_header_done()) break;
      if (buf_.size() >= head_left) return failed(bhttp::error::header_limit);
      const std::uint64_t before = received_;
      ec = read_more(*parser);
      arrived = arrived || received_ != before;
      if (ec) {
        failed(ec);
        out.head_partial = out.timed_out && arrived;
        return out;
      }
    }
    const int status = parser->get().result_int();
    if (status < 100) {
      // No HTTP status: nothing of such an answer is read as HTTP.
      out.failure = Failure::kBadStatus;
      out.status = status;
      return out;
    }
    if (status >= 200) break;
    out.failure = Failure::kMalformed;
    if (status == 101) {
      out.detail = "a switch to another protocol, which was not asked for";
      return out;
    }
    if (interim == kMaxInterim) {
      out.detail = fmt::format("more than {} interim answers", kMaxInterim);
      return out;
    }
    out.failure = Failure::kNone;
  }
  if (std::string fault = CodingFault(parser->get()); !fault.empty()) {
    out.failure = Failure::kMalformed;
    out.detail = std::move(fault);
    return out;
  }
  {
    const auto& head = parser->get();
    Fields fields;
    for (const auto& f : head) fields.emplace_back(f.name_string(), f.value());
    ex.on_head(static_cast<int>(head.result_int()), fields);
  }

  // The body, a piece at a time: what the buffer holds is parsed into the
  // piece, and the socket is read only when the buffer has no more of it.
  // Left uninitialised: clearing it cost a fifth of a small command's work.
  if (!piece_) piece_.reset(new char[kPiece]);
  auto& body = parser->get().body();
  // The floor on speed: in every slow_window spent waiting for the body,
  // at least slow_floor bytes of it must come. Only the waiting counts, not
  // the time the pieces take to be handed on.
  using Clock = std::chrono::steady_clock;
  Clock::duration waited{};
  std::uint64_t window_from = received_;
  while (!parser->is_done()) {
    body.data = piece_.get();
    body.size = kPiece;
    std::size_t no_head = 0;  // the head is done: Parse counts none of it
    ec = Parse(*parser, no_head);
    if (!ec && !parser->is_done() && body.size != 0) {
      // The buffer holds only an unfinished chunk-size line or trailer
      // section now, which the parser was shown as much of as it may take.
      if (buf_.size() >= LineRoom()) {
        out.failure = Failure::kLineTooLong;
        return out;
      }
      const bool floor_open = ex.slow_floor != 0 && received_ - window_from < ex.slow_floor;
      const Clock::duration window_left = ex.slow_window - waited;
      const bool window_cut = floor_open && window_left < ex.idle;
      lowest.expires_after(window_cut ? window_left : Clock::duration(ex.idle));
      const Clock::time_point wait_from = Clock::now();
      ec = read_more(*parser);
      waited += Clock::now() - wait_from;
      if (!ec) ec = Parse(*parser, no_head);
      if (ex.slow_floor != 0 && !parser->is_done() &&
          ((ec == beast::error::timeout && window_cut) || (!ec && waited >= ex.slow_window))) {
        if (received_ - window_from < ex.slow_floor) {
          out.failure = Failure::kTooSlow;
          return out;
        }
        waited = {};
        window_from = received_;
      }
    }
    const std::size_t got = kPiece - body.size;
    // A reader that stops at the very end of the answer leaves the
    // connection as good as one that read on.
    if (got != 0 && !ex.on_data(std::string_view(piece_.get(), got)) &&
        (ec || !parser->is_done())) {
      out.failure = Failure::kStopped;
      return out;
    }
    if (ec) return failed(ec);
  }
  lowest.expires_never();
  // Bytes beyond the answer (a body sent with a 204, say) would be taken
  // for the next answer; such a connection is not reused.
  if (!parser->get().keep_alive() || buf_.size() != 0) Close();
  return out;
}

std::unique_ptr<Connection> Open(const Endpoint& endpoint) {
  return std::make_unique<BeastConnection>(endpoint);
}

std::unique_ptr<Connection> Adopt(int fd) { return std::make_unique<BeastConnection>(fd); }

}  // namespace calmora::http::conn
