// The output envelope: every run that is not a help request prints exactly
// one JSON document, {"status": ..., "data": ..., "message": ...}, through a
// Responder, and nothing else writes to standard output.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.h"
#include "base/json/codec.h"
#include "base/json/writer.h"
#include "base/output.h"

namespace calmora::cli::responder {

// The outcome word of an envelope.
enum class Status { kSuccess, kFail, kError };

std::string_view ToString(Status status);

// The `data` of an envelope: absent, or any value the record codec can
// encode (records, lists, texts, numbers, types with their own JSON form),
// or a value with just `void WriteJSON(json::Writer&) const`.
// A present value is always written, even an empty text or an empty list.
class Data {
 public:
  // Absent: the envelope has no `data` member.
  Data() = default;

  template <typename T>
    requires(!std::same_as<std::remove_cvref_t<T>, Data>)
  Data(T&& value) {  // NOLINT(google-explicit-constructor): any value converts
    using Held = std::conditional_t<std::is_convertible_v<T, std::string_view>, std::string,
                                    std::remove_cvref_t<T>>;
    auto held = std::make_shared<const Held>(std::forward<T>(value));
    write_ = [held](json::Writer& w) {
      // Output-only records supply just their writing half.
      if constexpr (requires { held->WriteJSON(w); }) {
        held->WriteJSON(w);
      } else {
        json::Encode(w, *held);
      }
    };
  }

  bool present() const { return static_cast<bool>(write_); }
  void Write(json::Writer& w) const { write_(w); }

 private:
  std::function<void(json::Writer&)> write_;
};

// The envelope, members in this order; `data` is left out when absent and
// `message` when empty.
struct Response {
  Status status = Status::kSuccess;
  Data data;
  std::string message;

  void WriteJSON(json::Writer& w) const;
};

// Writes the `data` of a success envelope straight into the envelope's
// text while it is built, for data too large to hold twice (a long list
// rendered element by element as its answer arrives). Its error is an error
// of getting the data, such as a failed service call.
using DataSource = std::function<calmora::Status(json::Writer& w)>;

class Responder {
 public:
  virtual ~Responder() = default;

  // An "error" envelope with the error's text as `message`, for errors of
  // service calls. Without an error nothing is printed and the result is
  // "cannot error with a nil error".
  virtual calmora::Status Error(const std::optional<calmora::Error>& err) = 0;

  // A "fail" envelope with the error's text as `data`, for refusals phrased
  // by the program. Without an error nothing is printed and the result is
  // "cannot fail with a nil error".
  virtual calmora::Status Fail(const std::optional<calmora::Error>& err) = 0;

  // A "success" envelope with `data`. Fails, printing nothing, when the data
  // cannot be encoded.
  virtual calmora::Status Success(const Data& data) = 0;

  // A "success" envelope whose `data` is what `source` writes. When the
  // source fails, nothing it wrote is printed: the envelope is the "error"
  // envelope that Error prints for the source's error. When the source
  // succeeds but what it wrote cannot be encoded, nothing is printed and
  // the result is that failure, as for Success.
  virtual calmora::Status SuccessFrom(const DataSource& source) = 0;
};

// A Responder that prints to `sink`: each envelope is indented by two
// spaces, ends with one newline and goes out only once it is whole, in one
// write (or one per piece, for a long list decoded in pieces). Write failures
// are not reported: there is nowhere left to report them.
std::unique_ptr<Responder> New(Output& sink);

// Prints to `sink` the "error" envelope of `err` for a run that an exception
// ended, as a Responder's Error prints it. The out-of-memory error's
// envelope is written from a text held ready, since building it could fail
// again, and so is any other whose envelope cannot be built.
void PrintLast(Output& sink, const calmora::Error& err);

}  // namespace calmora::cli::responder
