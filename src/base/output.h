// Where the program's text goes: one of the process's descriptors, or a
// string that tests and the documentation generator read back. The program
// writes through this rather than the standard streams: their set-up (the
// locale with its facets, eight stream objects) was a large part of the
// start-up of a command that prints one envelope.
#pragma once

#include <string>
#include <string_view>

namespace calmora {

class Output {
 public:
  // Collects what is written; text() reads it back. A write that finds no
  // memory for its text fails as a descriptor's would (ENOMEM).
  Output() = default;
  // Each write goes out to `fd` at once and in full.
  static Output Descriptor(int fd) {
    Output out;
    out.fd_ = fd;
    return out;
  }

  void Write(std::string_view s);
  Output& operator<<(std::string_view s) {
    Write(s);
    return *this;
  }

  const std::string& text() const { return text_; }
  // Whether anything has been written (or tried to be).
  bool written() const { return written_; }
  // Whether a write to the descriptor failed; later writes are dropped.
  bool failed() const { return failed_; }
  // The errno of the failed write (0 when none failed or it wrote nothing).
  int error() const { return error_; }

 private:
  int fd_ = -1;  // -1: collected in text_
  std::string text_;
  bool written_ = false;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace calmora
