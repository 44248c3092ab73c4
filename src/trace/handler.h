// A minimal HTTP handler type, enough to serve and measure the tracer's
// metrics without tying them to one server library.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/http/transport.h"

namespace calmora::trace {

struct HandlerRequest {
  std::string method;
  std::string path;
  http::Headers headers;
  std::string body;
};

class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  // Header fields to send; changes after the status is written are ignored.
  virtual http::Headers& Header() = 0;
  // Sends the status and the header fields; later calls are ignored.
  virtual void WriteHeader(int status) = 0;
  // Sends body bytes, after WriteHeader(200) if no status was written yet.
  virtual void Write(std::string_view data) = 0;
};

using Handler = std::function<void(ResponseWriter&, const HandlerRequest&)>;

// A ResponseWriter that keeps the response, for handing it to a server
// library afterwards (or to a test).
class BufferedResponse final : public ResponseWriter {
 public:
  http::Headers& Header() override { return headers_; }
  void WriteHeader(int status) override {
    if (status_ == 0) {
      status_ = status;
      sent_headers_ = headers_;
    }
  }
  void Write(std::string_view data) override {
    WriteHeader(200);
    body_.append(data);
  }

  // 0 until a status was written.
  int status() const { return status_; }
  const http::Headers& headers() const { return sent_headers_; }
  const std::string& body() const { return body_; }

 private:
  http::Headers headers_, sent_headers_;
  int status_ = 0;
  std::string body_;
};

}  // namespace calmora::trace
