// The network transport's reading of an answer: whatever a server sends
// back, fed through a socket pair in pieces of a size the input chooses,
// while the connection reads it as the answer to a POST.
//
// Input: one byte of piece size, then the bytes of the answer. The writer
// closes its side after the last byte, so no input waits for a time limit.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "base/ascii.h"
#include "base/http/conn.h"
#include "fuzz/check.h"

namespace {

using namespace calmora::http;
using calmora::fuzz::Check;

// Far below what a local socket buffers by default.
constexpr std::size_t kHeldBySocket = 32 * 1024;

void WriteAll(int fd, std::string_view data, std::size_t piece) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), std::min(piece, data.size()), MSG_NOSIGNAL);
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = 1 + std::size_t{data[0]} * 61;
  const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  std::thread server;
  if (piece >= answer.size() && answer.size() <= kHeldBySocket) {
    // One piece, which the socket holds whole, as it does the request: no
    // writer thread is needed. Most inputs are such, and each hand-over
    // between two threads waits for the scheduler.
    WriteAll(fds[1], answer, piece);
    ::shutdown(fds[1], SHUT_WR);
  } else {
    server = std::thread([&] {
      WriteAll(fds[1], answer, piece);
      ::shutdown(fds[1], SHUT_WR);
      // Drain the request so the client's write never blocks.
      char sink[4096];
      while (::read(fds[1], sink, sizeof sink) > 0) {
      }
    });
  }

  auto conn = conn::Adopt(fds[0]);
  conn::Exchange ex;
  ex.method = "POST";
  ex.target = "/public";
  ex.headers = {{"Host", "fuzz"}, {"Content-Type", "application/json"}};
  ex.body = "{}\n";
  ex.connect = std::chrono::seconds(5);
  ex.idle = std::chrono::seconds(5);
  int status = -1;
  std::optional<std::uint64_t> announced;
  std::string body;
  ex.on_head = [&](int s, const conn::Fields& fields) {
    Check(status == -1, "the head is reported once");
    status = s;
    for (const auto& [name, value] : fields) {
      std::uint64_t n = 0;
      if (calmora::EqualFoldASCII(name, "Content-Length") &&
          std::from_chars(value.data(), value.data() + value.size(), n).ec == std::errc()) {
        announced = n;
      }
    }
  };
  ex.on_data = [&](std::string_view p) {
    Check(status != -1, "the body follows the head");
    Check(!p.empty(), "no empty pieces");
    body.append(p);
    return true;
  };
  const conn::Outcome out = conn->Send(ex);
  conn->Close();
  ::shutdown(fds[0], SHUT_RDWR);
  if (server.joinable()) server.join();
  ::close(fds[1]);

  // Transfer codings are named without regard to case ("chunKed" is chunked).
  std::string folded(answer);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool may_be_chunked = folded.find("chunked") != std::string::npos;

  Check(ex.body == "{}\n", "the request body is handed back");
  Check(body.empty() || body.size() < answer.size(), "the body is a part of what was sent");
  Check(answer.find(body) != std::string_view::npos || status == -1 || may_be_chunked,
        "an unchunked body arrives as sent");
  if (out.failure == conn::Failure::kNone) {
    // Interim answers are skipped: what is reported is the final one.
    Check(status >= 200 && status <= 999, "a whole answer has a final three-digit status");
    if (announced && !may_be_chunked) {
      Check(body.size() == *announced || status == 204 || status == 304,
            "a whole answer with a length has that length");
    }
  } else if (out.failure == conn::Failure::kBadStatus) {
    Check(out.status < 100 && status == -1, "only a status below 100 is no status, and unreported");
  } else if (out.failure == conn::Failure::kHeadTooLarge) {
    Check(answer.size() > conn::kHeadLimit, "only a large head is too large");
  }
  return 0;
}
