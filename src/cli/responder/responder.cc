#include "cli/responder/responder.h"

#include <exception>
#include <new>

namespace calmora::cli::responder {

std::string_view ToString(Status status) {
  switch (status) {
    case Status::kSuccess:
      return "success";
    case Status::kFail:
      return "fail";
    case Status::kError:
      return "error";
  }
  return "error";
}

void Response::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("status");
  w.String(ToString(status));
  if (data.present()) {
    w.Key("data");
    data.Write(w);
  }
  if (!message.empty()) {
    w.Key("message");
    w.String(message);
  }
  w.EndObject();
}

namespace {

class responder final : public Responder {
 public:
  explicit responder(Output& sink) : sink_(sink) {}

  calmora::Status Error(const std::optional<calmora::Error>& err) override {
    if (!err) return calmora::Fail("cannot error with a nil error");
    return Print({Status::kError, Data(), err->Text()});
  }

  calmora::Status Fail(const std::optional<calmora::Error>& err) override {
    if (!err) return calmora::Fail("cannot fail with a nil error");
    return Print({Status::kFail, Data(err->Text()), ""});
  }

  calmora::Status Success(const Data& data) override { return Print({Status::kSuccess, data, ""}); }

  calmora::Status SuccessFrom(const DataSource& source) override {
    // The envelope of a success, written around the data as it comes.
    std::string out;
    json::Writer w(out, 2, json::Breaks::kFolded);
    w.BeginObject();
    w.Key("status");
    w.String(ToString(Status::kSuccess));
    w.Key("data");
    if (calmora::Status st = source(w); !st) {
      // The text is dropped before the error envelope is built, so that
      // the two are never held together.
      std::string().swap(out);
      return Error(st.error());
    }
    w.EndObject();
    return Write(w);
  }

 private:
  calmora::Status Print(const Response& response) {
    std::string out;
    json::Writer w(out, 2, json::Breaks::kFolded);
    response.WriteJSON(w);
    return Write(w);
  }

  // The envelope is held with its line breaks folded (a long list is the
  // largest thing the program holds) and goes out unfolded, in chunks, once
  // it is whole and known to be good. A long list may come in pieces
  // decoded apart (json::Writer::Splice).
  calmora::Status Write(json::Writer& w) {
    if (w.error()) return calmora::Fail(*w.error());
    w.EndLine();
    json::WriteUnfolded(w, [this](std::string_view chunk) { sink_.Write(chunk); });
    return calmora::Ok();
  }

  Output& sink_;
};

}  // namespace

std::unique_ptr<Responder> New(Output& sink) { return std::make_unique<responder>(sink); }

void PrintLast(Output& sink, const calmora::Error& err) {
  static constexpr std::string_view kOutOfMemory =
      "{\n  \"status\": \"error\",\n  \"message\": \"out of memory\"\n}\n";
  if (!err.Is(ErrorFrom(std::bad_alloc()))) {
    try {
      (void)New(sink)->Error(err);
      return;
    } catch (const std::exception&) {
      // An envelope goes out only once everything it needs is held: none
      // of this one has.
    }
  }
  sink.Write(kOutOfMemory);
}

}  // namespace calmora::cli::responder
