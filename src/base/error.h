// Error values and Result<T>: errors travel as values, never as exceptions.
//
// An Error has a text and optionally a cause. Wrapping puts context in front
// of the cause: Wrap("reading body", cause) reads "reading body: <cause>".
// Sentinel errors (made with Error::Sentinel) have an identity, so callers
// can ask whether an error, or anything it wraps, is that sentinel.
#pragma once

#include <fmt/core.h>

#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace calmora {

class Error {
 public:
  // An error with the given text and no cause.
  explicit Error(std::string text);

  // A distinct error identity, for comparison with Is().
  static Error Sentinel(std::string text);

  // "context: cause".
  static Error Wrap(std::string_view context, const Error& cause);

  // The complete text, causes included.
  const std::string& Text() const { return node_->text; }

  // The wrapped cause, or nullptr.
  const Error* Cause() const { return node_->cause.get(); }

  // True when this error or any error in its chain of causes has the
  // identity of `target` (a sentinel, or a copy of the same error).
  bool Is(const Error& target) const;

  // True when both are the very same error value (copies share identity).
  bool SameAs(const Error& other) const { return node_ == other.node_; }

 private:
  struct Node {
    std::string text;
    std::shared_ptr<const Error> cause;
    const void* id = nullptr;  // identity shared by copies of a sentinel
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// An error with a text formatted in the fmt manner.
template <typename... Args>
Error Errorf(fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::format(format, std::forward<Args>(args)...));
}

// A wrapped error whose context is formatted in the fmt manner.
template <typename... Args>
Error Wrapf(const Error& cause, fmt::format_string<Args...> format, Args&&... args) {
  return Error::Wrap(fmt::format(format, std::forward<Args>(args)...), cause);
}

template <typename T>
using Result = std::expected<T, Error>;

// The result of an operation that yields nothing but success or an error.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> Fail(std::string text) {
  return std::unexpected<Error>(Error(std::move(text)));
}

inline Status Ok() { return {}; }

// The error that an exception becomes where it is caught, at the edge of
// the library that threw it: a failed allocation (std::bad_alloc) reads
// "out of memory", made before it is needed, any other its own text.
Error ErrorFrom(const std::exception& e);

// Runs `f`, which returns a Status or a Result, with any exception it throws
// turned into its error by ErrorFrom: the edge of a library whose parts
// throw (an allocation that fails, above all).
template <typename F>
auto Catching(F&& f) -> decltype(std::forward<F>(f)()) {
  try {
    return std::forward<F>(f)();
  } catch (const std::exception& e) {
    return Fail(ErrorFrom(e));
  }
}

}  // namespace calmora
