#include "base/http/conn.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "base/http/conn_internal.h"
#include "base/http/testing.h"

namespace calmora::http::conn {
namespace {

using testing::FieldsOfSize;

struct Ran {
  Outcome out;
  int status = -1;
  std::string body;
};

// One exchange over a socket pair whose other end runs `serve` and then
// closes; `adjust` may change the exchange first (its limits are 10 s).
Ran Exchange(const std::function<void(int fd)>& serve,
             const std::function<void(conn::Exchange&)>& adjust = {}) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::thread server([&] {
    serve(fds[1]);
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
  if (adjust) adjust(ex);
  ran.out = conn->Send(ex);
  conn->Close();  // ends the server's drain
  server.join();
  ::close(fds[1]);
  return ran;
}

// Sends `data` in pieces of `piece` bytes, waiting `pause` after each but
// the last; false once the peer is gone.
bool Send(int fd, std::string_view data, std::size_t piece,
          std::chrono::microseconds pause = std::chrono::microseconds(50)) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), std::min(piece, data.size()), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
    if (!data.empty()) std::this_thread::sleep_for(pause);
  }
  return true;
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
      {"a header field's value", kFieldLimit,
       [&](std::size_t n) {
         return status + length + "X-Big: " + std::string(n, 'v') + "\r\n\r\n{}";
       },
       Failure::kFieldTooLarge},
      {"a header field's name", kFieldLimit,
       [&](std::size_t n) { return status + length + std::string(n, 'N') + ": v\r\n\r\n{}"; },
       Failure::kFieldTooLarge},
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
        const Ran ran = Exchange([&](int fd) { Send(fd, answer, piece); });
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

// The floor on speed ends a body that keeps coming a byte at a time, never
// silent for the idle limit; a slow body above the floor, pauses included,
// and a reader that takes its time over the pieces are no such body.
TEST(ConnTimeTest, TheFloorOnSpeedEndsOnlyABodySlowerThanIt) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
  const std::string body(1000, 'b');
  auto floor = [](conn::Exchange& ex) {
    ex.idle = std::chrono::seconds(2);
    ex.slow_window = std::chrono::milliseconds(300);
    ex.slow_floor = 200;  // bytes in each 300 ms of waiting
  };
  struct Case {
    const char* name;
    std::function<void(int fd)> serve;
    Failure failure;
    std::chrono::milliseconds reader_pause{0};
  };
  const Case cases[] = {
      // Both drips stop after two seconds: without the floor, the body
      // would break off there, not end at the floor.
      {"a byte every 20 ms",
       [&](int fd) {
         Send(fd, head, head.size()) &&
             Send(fd, body.substr(0, 100), 1, std::chrono::milliseconds(20));
       },
       Failure::kTooSlow},
      {"a byte every 250 ms",
       [&](int fd) {
         Send(fd, head, head.size()) &&
             Send(fd, body.substr(0, 8), 1, std::chrono::milliseconds(250));
       },
       Failure::kTooSlow},
      {"100 bytes every 100 ms",
       [&](int fd) {
         Send(fd, head, head.size()) && Send(fd, body, 100, std::chrono::milliseconds(100));
       },
       Failure::kNone},
      {"a pause of 250 ms, then the rest",
       [&](int fd) {
         Send(fd, head + body.substr(0, 500), 1 << 20);
         std::this_thread::sleep_for(std::chrono::milliseconds(250));
         Send(fd, body.substr(500), 1 << 20);
       },
       Failure::kNone},
      {"a reader slower than the floor",
       [&](int fd) {
         Send(fd, head, head.size()) && Send(fd, body, 100, std::chrono::milliseconds(1));
       },
       Failure::kNone, std::chrono::milliseconds(400)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran ran = Exchange(c.serve, [&](conn::Exchange& ex) {
      floor(ex);
      ex.on_data = [&, take = ex.on_data](std::string_view p) {
        std::this_thread::sleep_for(c.reader_pause);
        return take(p);
      };
    });
    EXPECT_EQ(ran.out.failure, c.failure) << ran.out.detail;
    if (c.failure == Failure::kNone) {
      EXPECT_EQ(ran.body, body);
    }
  }
}

// The idle limit bounds the head with every interim answer before it, not
// each interim answer on its own.
TEST(ConnTimeTest, InterimAnswersTogetherComeWithinTheIdleLimit) {
  const std::string interim = "HTTP/1.1 102 Processing\r\n\r\n";
  const std::string final = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
  for (const int interims : {2, 6}) {
    SCOPED_TRACE(interims);
    const Ran ran = Exchange(
        [&](int fd) {
          for (int i = 0; i < interims; ++i) {
            if (!Send(fd, interim, interim.size())) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
          Send(fd, final, final.size());
        },
        [](conn::Exchange& ex) { ex.idle = std::chrono::milliseconds(450); });
    if (interims == 2) {
      EXPECT_EQ(ran.out.failure, Failure::kNone) << ran.out.detail;
      EXPECT_EQ(ran.body, "{}");
    } else {
      EXPECT_EQ(ran.out.failure, Failure::kRead) << ran.out.detail;
      EXPECT_TRUE(ran.out.timed_out && ran.out.head_partial);
    }
  }
}

// A trust file that cannot be opened for want of descriptors is named with
// the reason, not skipped (the transport puts the text in its message).
TEST(ConnTrustTest, TooManyOpenFilesIsNamedNotSkipped) {
  testing::SelfSignedCert cert;
  std::string why;
  {
    testing::ScopedEnv trust("SSL_CERT_FILE", cert.cert_path().c_str());
    ASSERT_NE(TlsContext(why), nullptr) << why;  // the library set up beforehand
  }
  // Another spelling of the path: a set-up of its own, not the one made.
  const std::string path = cert.cert_path().substr(0, cert.cert_path().rfind('/')) + "/./cert.pem";
  testing::ScopedEnv trust("SSL_CERT_FILE", path.c_str());
  const int next = ::dup(0);
  ASSERT_GE(next, 0);
  ::close(next);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = static_cast<rlim_t>(next);  // no descriptor left
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  asio::ssl::context* made = TlsContext(why);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(why, "SSL_CERT_FILE: \"" + path + "\" cannot be read (Too many open files)");
}

}  // namespace
}  // namespace calmora::http::conn
