#include "base/http/conn.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "base/http/testing.h"

namespace calmora::http::conn {
namespace {

using testing::FieldsOfSize;

struct Ran {
  Outcome out;
  int status = -1;
  std::string body;
};

// One exchange over a socket pair whose other end sends `answer` in pieces
// of `piece` bytes, pausing after each so that the connection reads them
// one at a time, and then closes.
Ran Exchange(const std::string& answer, std::size_t piece) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::thread server([&] {
    std::string_view rest = answer;
    while (!rest.empty()) {
      const ssize_t n = ::send(fds[1], rest.data(), std::min(piece, rest.size()), MSG_NOSIGNAL);
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
      if (piece < answer.size()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ::shutdown(fds[1], SHUT_WR);
    char sink[4096];
    while (::read(fds[1], sink, sizeof sink) > 0) {
    }
  });
  auto conn = Adopt(fds[0]);
  conn::Exchange ex;
  ex.method = "GET";
  ex.target = "/";
  ex.headers = {{"Host", "test"}};
  ex.connect = ex.idle = std::chrono::seconds(10);
  Ran ran;
  ex.on_head = [&](int status, const Fields&) { ran.status = status; };
  ex.on_data = [&](std::string_view p) {
    ran.body.append(p);
    return true;
  };
  ran.out = conn->Send(ex);
  conn->Close();  // ends the server's drain
  server.join();
  ::close(fds[1]);
  return ran;
}

// An answer whose bounded part is `n` bytes long.
using Shape = std::function<std::string(std::size_t n)>;

// Every bound that an answer can reach, at its value (the answer is read
// whole) and one past it (it is refused with the bound's failure), whether
// it comes in one write, trickled, or cut in reads of the connection's
// size: where the answer is cut must not move the bound.
TEST(ConnBoundsTest, EachBoundHoldsAtItsValueAndRefusesOnePast) {
  const std::string status = "HTTP/1.1 200 OK\r\n", length = "Content-Length: 2\r\n";
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  struct Case {
    const char* name;
    std::size_t value;
    Shape shape;
    Failure past;
    std::string detail = {};  // of the answer one past the bound
    std::string body = "{}";  // of the answer at the bound
  };
  const Case cases[] = {
      {"the head", kHeadLimit,
       [&](std::size_t n) {
         // Status line, fields and the blank line; the body follows.
         return status + length + FieldsOfSize(n - status.size() - length.size() - 2) + "\r\n{}";
       },
       Failure::kHeadTooLarge},
      {"the head of an answer without a reason phrase", kHeadLimit,
       [&](std::size_t n) {
         const std::string bare = "HTTP/1.1 200\r\n";
         return bare + length + FieldsOfSize(n - bare.size() - length.size() - 2) + "\r\n{}";
       },
       Failure::kHeadTooLarge},
      {"the head of an interim answer", kHeadLimit,
       [&](std::size_t n) {
         const std::string interim = "HTTP/1.1 103 Early Hints\r\n";
         return interim + FieldsOfSize(n - interim.size() - 2) + "\r\n" + status + length +
                "\r\n{}";
       },
       Failure::kHeadTooLarge},
      {"interim answers", static_cast<std::size_t>(kMaxInterim),
       [&](std::size_t n) {
         std::string out;
         for (std::size_t i = 0; i < n; ++i) out += "HTTP/1.1 100 Continue\r\n\r\n";
         return out + status + length + "\r\n{}";
       },
       Failure::kMalformed, "more than 8 interim answers"},
      {"the first chunk-size line", kLineLimit,
       [&](std::size_t n) {
         // "2;e=" and the line end take 6 bytes of the line.
         return status + chunked + "\r\n2;e=" + std::string(n - 6, 'e') + "\r\n{}\r\n0\r\n\r\n";
       },
       Failure::kLineTooLong},
      {"a later chunk-size line", kLineLimit,
       [&](std::size_t n) {
         return status + chunked + "\r\n1\r\n{\r\n1;e=" + std::string(n - 6, 'e') +
                "\r\n}\r\n0\r\n\r\n";
       },
       Failure::kLineTooLong},
      {"the last chunk with its trailer section", kLineLimit,
       [&](std::size_t n) {
         // "0", its line end and the blank line take 5 bytes.
         return status + chunked + "\r\n2\r\n{}\r\n0\r\n" + FieldsOfSize(n - 5) + "\r\n";
       },
       Failure::kLineTooLong},
      {"the last chunk alone", kLineLimit,
       [&](std::size_t n) {
         return status + chunked + "\r\n0;e=" + std::string(n - 8, 'e') + "\r\n\r\n";
       },
       Failure::kLineTooLong, "", ""},
  };
  for (const Case& c : cases) {
    for (const std::size_t n : {c.value, c.value + 1}) {
      const std::string answer = c.shape(n);
      // One write; pieces far smaller than a read; pieces of a read's size,
      // shifted by one so that no piece ends where a line does.
      for (const std::size_t piece : {answer.size(), std::size_t{997}, std::size_t{65537}}) {
        SCOPED_TRACE(::testing::Message() << c.name << " at " << n << ", pieces of " << piece);
        const Ran ran = Exchange(answer, piece);
        if (n == c.value) {
          EXPECT_EQ(ran.out.failure, Failure::kNone) << ran.out.detail;
          EXPECT_EQ(ran.status, 200);
          EXPECT_EQ(ran.body, c.body);
        } else {
          EXPECT_EQ(ran.out.failure, c.past) << ran.out.detail;
          if (!c.detail.empty()) {
            EXPECT_EQ(ran.out.detail, c.detail);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace calmora::http::conn
