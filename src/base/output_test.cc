#include "base/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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
