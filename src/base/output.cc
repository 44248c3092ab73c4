#include "base/output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace calmora {

void Output::Write(std::string_view s) {
  written_ = written_ || !s.empty();
  if (fd_ < 0) {
    if (failed_) return;
    try {
      text_.append(s);
    } catch (const std::bad_alloc&) {
      failed_ = true;
      error_ = ENOMEM;
    }
    return;
  }
  while (!s.empty() && !failed_) {
    const ssize_t n = ::write(fd_, s.data(), s.size());
    if (n > 0) {
      s.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor set not to block (by whoever shares it) is full for
      // now: waited on as a blocking write would wait. What ends the wait
      // (the reader gone, say) shows in the next write.
      pollfd p{fd_, POLLOUT, 0};
      while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
      }
    } else if (n == 0 || errno != EINTR) {
      failed_ = true;
      error_ = n == 0 ? 0 : errno;
    }
  }
}

}  // namespace calmora
