/*
 * Builds the push URL for a job and posts a registry's text to it. PushToGateway rejects an empty
 * job name, completes the gateway address, appends the path from JobPath, and turns transport
 * failures, a failed body read and unexpected statuses into errors.
 */
#include "trace/push.h"

#include <openssl/evp.h>

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <string>
#include <vector>

#include "base/quote.h"

namespace calmora::trace {

std::string JobPath(std::string_view job) {
  if (job.find('/') == std::string_view::npos) {
    return "job/" + boost::urls::encode(job, boost::urls::unreserved_chars);
  }
  // Base64 with the URL alphabet and no padding: a slash cannot be escaped
  // in a path segment that every proxy leaves alone.
  std::vector<unsigned char> buf(4 * ((job.size() + 2) / 3) + 1);
  // EVP_EncodeBlock ends its output with a NUL, hence the extra byte in the buffer, and returns
  // the length without it. For "a/b", 3 bytes give 4 characters in a 5-byte buffer.
  const int n = EVP_EncodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(job.data()),
                                static_cast<int>(job.size()));
  std::string b64(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(n));
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  for (char& c : b64) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return "job@base64/" + b64;
}

Status PushToGateway(http::Transport& transport, const Context& ctx, std::string_view gateway,
                     std::string_view job, const Registry& registry) {
  if (job.empty()) return Fail("push: the job name is empty");
  std::string url(gateway);
  if (url.find("://") == std::string::npos) url = "http://" + url;
  while (url.ends_with('/')) url.pop_back();
  url += "/metrics/" + JobPath(job);

  http::Request req;
  req.method = "POST";
  req.url = url;
  req.context = ctx;
  req.headers.Set("Content-Type", std::string(kTextContentType));
  req.body = registry.Text();
  auto resp = transport.RoundTrip(req);
  if (!resp) return Fail(resp.error());
  if (resp->body_error) return Fail(Error::Wrap("push: reading the answer", *resp->body_error));
  if (resp->status != 200 && resp->status != 202) {
    // At most 512 bytes of the answer are quoted, which keeps a long error page out of the
    // message.
    return Fail(Errorf("unexpected status code {} while pushing to {}: {}", resp->status,
                       http::RedactURL(url), Quote(resp->body.substr(0, 512))));
  }
  return Ok();
}

}  // namespace calmora::trace
