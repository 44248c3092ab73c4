#include "base/output.h"

#include <unistd.h>

#include <cerrno>

namespace calmora {

void Output::Write(std::string_view s) {
  if (fd_ < 0) {
    text_.append(s);
    return;
  }
  while (!s.empty() && !failed_) {
    const ssize_t n = ::write(fd_, s.data(), s.size());
    if (n > 0) {
      s.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      failed_ = true;
      error_ = n == 0 ? 0 : errno;
    }
  }
}

}  // namespace calmora
