// TLS on an open connection: the handshake with its checks of the server's
// certificate and name, and the reads and writes of the TLS stream that
// carry the exchanges from then on.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstddef>
#include <utility>

#include "base/http/conn_internal.h"

namespace calmora::http::conn {

Outcome BeastConnection::Handshake(const Exchange& ex) {
  Outcome out;
  asio::ssl::context* ctx = TlsContext(out.detail);
  if (ctx == nullptr) {
    out.failure = Failure::kTlsSetup;
    return out;
  }
  tls_.emplace(std::move(*tcp_), *ctx);
  tcp_.reset();
  SSL* ssl = tls_->native_handle();
  const bool ip = net::IsIPAddress(ep_.host);
  // Server names go out with the hello; addresses are checked but never sent.
  if (!ip && SSL_set_tlsext_host_name(ssl, ep_.host.c_str()) != 1) {
    out.failure = Failure::kTlsSetup;
    return out;
  }
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  // Names come from the subject alternative names alone: a name in the
  // subject's common name is not one the authority vouched for as a host.
  X509_VERIFY_PARAM_set_hostflags(
      param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  const int named = ip ? X509_VERIFY_PARAM_set1_ip_asc(param, ep_.host.c_str())
                       : X509_VERIFY_PARAM_set1_host(param, ep_.host.c_str(), 0);
  if (named != 1) {
    out.failure = Failure::kTlsSetup;
    return out;
  }
  // Called when the server asks for a client certificate; none is sent,
  // but a refusal that follows can then be named.
  SSL_set_cert_cb(
      ssl,
      [](SSL*, void* requested) {
        *static_cast<bool*>(requested) = true;
        return 1;
      },
      &certificate_requested_);
  error_code ec;
  tls_->next_layer().expires_after(ex.connect);
  tls_->async_handshake(asio::ssl::stream_base::client, [&](error_code e) { ec = e; });
  Run();
  tls_->next_layer().expires_never();
  if (!ec) return out;
  out.timed_out = ec == beast::error::timeout;
  const long verify = SSL_get_verify_result(ssl);
  if (!out.timed_out && verify != X509_V_OK) {
    out.failure = Failure::kTlsVerification;
    if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH) {
      out.detail.clear();  // the name, not the chain, was at fault
    } else {
      out.detail = X509_verify_cert_error_string(verify);
    }
    if (verify == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
        verify == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT ||
        verify == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT ||
        verify == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN) {
      out.cause = Outcome::Cause::kUntrustedIssuer;
    }
    return out;
  }
  out.failure = out.timed_out ? Failure::kConnectionTimeout : Failure::kTls;
  out.phase = Limit::kConnectTls;
  out.detail = ec.message();
  // A plain HTTP answer to the client's hello reads as a record of an
  // unknown version.
  if (ec.category() == asio::error::get_ssl_category() &&
      ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == SSL_R_WRONG_VERSION_NUMBER) {
    out.cause = Outcome::Cause::kPlainAnswer;
  }
  return out;
}

void BeastConnection::Explain(Outcome& out) const {
  if (out.cause != Outcome::Cause::kNone) return;
  // The refusal comes with the handshake (TLS 1.2) or after it, while the
  // request is written or its answer awaited (TLS 1.3).
  if (certificate_requested_ && !out.timed_out &&
      (out.failure == Failure::kTls || out.failure == Failure::kWrite ||
       out.failure == Failure::kRead || out.failure == Failure::kMalformed)) {
    out.cause = Outcome::Cause::kCertificateRequested;
    return;
  }
  // A TLS record (an alert or a handshake) where an HTTP answer should
  // begin, or a connection closed without a byte as a TLS server closes a
  // plain request.
  if (tls_ || adopted_ || ep_.proxy || out.timed_out ||
      (out.failure != Failure::kRead && out.failure != Failure::kMalformed)) {
    return;
  }
  if (first_byte_ == 0x15 || first_byte_ == 0x16) {
    out.cause = Outcome::Cause::kTlsAnswer;
  } else if (first_byte_ < 0 && out.failure == Failure::kRead) {
    out.cause = Outcome::Cause::kClosedUnanswered;
  }
}

std::size_t BeastConnection::TlsWriteSome(const Buffers& buffers, error_code& ec) {
  return RunSome([&](auto done) { tls_->async_write_some(buffers, done); }, ec);
}

std::size_t BeastConnection::TlsReadSome(asio::mutable_buffer buffer, error_code& ec) {
  return RunSome([&](auto done) { tls_->async_read_some(buffer, done); }, ec);
}

}  // namespace calmora::http::conn
