#include "base/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace calmora {
namespace {

TEST(Output, CollectsTextInOrder) {
  Output out;
  out << "a" << std::string("bc") << "";
  out.Write("\n");
  EXPECT_EQ(out.text(), "abc\n");
  EXPECT_FALSE(out.failed());
}

TEST(Output, DescriptorReceivesEveryByte) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int fd = ::fileno(file);
  // Larger than any buffer on the way, with a zero byte inside.
  std::string big(3 << 20, 'x');
  big[12345] = '\0';
  Output out = Output::Descriptor(fd);
  out << "head\n" << big;
  EXPECT_FALSE(out.failed());
  EXPECT_EQ(out.text(), "");

  std::string back(big.size() + 5, '?');
  ASSERT_EQ(::pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(back.size()));
  EXPECT_EQ(back, "head\n" + big);
  std::fclose(file);
}

// A descriptor that does not block (as a shared terminal or pipe may be
// set by another process) is waited on, not taken for one that failed.
TEST(Output, NonBlockingDescriptorIsWaitedOnAndWrittenInFull) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  const std::string big(4 << 20, 'y');
  std::string back;
  std::thread reader([&] {
    // Late and slow: the pipe is full many times over.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
      back.append(buf, static_cast<std::size_t>(n));
    }
  });
  Output out = Output::Descriptor(fds[1]);
  out << big;
  EXPECT_FALSE(out.failed()) << out.error();
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(back.size(), big.size());
  EXPECT_TRUE(back == big) << "the bytes differ";
}

TEST(Output, FailedWriteIsKeptAndLaterOnesDropped) {
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  Output out = Output::Descriptor(fd);
  out << "lost";
  EXPECT_TRUE(out.failed());
  out << "also lost";
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(out.text(), "");
  ::close(fd);
}

}  // namespace
}  // namespace calmora
