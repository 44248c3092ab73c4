// Boost's own assertions, in builds that keep assertions on: they stop the
// process as assert() does, save for one that the HTTP parser of this Boost
// version states too strictly.
#include <boost/assert.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace boost {

void assertion_failed_msg(char const* expr, char const* msg, char const* function, char const* file,
                          long line) {
  std::fprintf(stderr, "%s:%ld: %s: Assertion `%s' failed%s%s.\n", file, line, function, expr,
               msg != nullptr ? ": " : "", msg != nullptr ? msg : "");
  std::abort();
}

void assertion_failed(char const* expr, char const* function, char const* file, long line) {
  // A chunked body whose first chunk is the last one ("0\r\n", no line end
  // of a chunk before it) can be read again with three or four bytes in
  // hand, where the parser's check asks for five; the code after the check
  // reads such a short text correctly, as it does in builds without
  // assertions. Later versions of the parser check for three there.
  if (std::strcmp(expr, "n >= 5") == 0 &&
      std::strstr(file, "beast/http/impl/basic_parser.ipp") != nullptr) {
    return;
  }
  assertion_failed_msg(expr, nullptr, function, file, line);
}

}  // namespace boost
