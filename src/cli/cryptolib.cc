// The few libcrypto functions the program calls, loaded on their first use.
//
// Linked statically, libcrypto's tables alone cost more start-up time (tens
// of thousands of relocations, each page of them a fault) than all the rest
// of the program, and most commands never hash anything. These definitions
// take the place of the library's own at link time and forward to the
// system's shared libcrypto, opened by the first call. The network module's
// TLS library uses that same shared copy. Defined with hidden visibility, so
// nothing else loaded into the process can bind to them.
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kLibrary[] = "libcrypto.so.3";

// A program without its hash function cannot give correct answers; stopping
// at once beats printing wrong identifiers.
[[noreturn]] void Unavailable(const char* what, const char* why) {
  std::fprintf(stderr, "fatal: cannot load %s from %s: %s\n", what, kLibrary,
               why ? why : "unknown reason");
  std::fflush(stderr);
  std::_Exit(1);
}

void* Library() {
  static void* const handle = [] {
    void* h = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) Unavailable("the library", ::dlerror());
    return h;
  }();
  return handle;
}

template <typename F>
F* Load(const char* name) {
  void* sym = ::dlsym(Library(), name);
  if (sym == nullptr) Unavailable(name, ::dlerror());
  return reinterpret_cast<F*>(sym);
}

}  // namespace

// The signatures are the library's own (declared by the headers above).
#define CALMORA_FORWARD(name) \
  static auto* const real = Load<decltype(name)>(#name)

extern "C" {

EVP_MD_CTX* EVP_MD_CTX_new(void) {
  CALMORA_FORWARD(EVP_MD_CTX_new);
  return real();
}

void EVP_MD_CTX_free(EVP_MD_CTX* ctx) {
  CALMORA_FORWARD(EVP_MD_CTX_free);
  real(ctx);
}

const EVP_MD* EVP_sha1(void) {
  CALMORA_FORWARD(EVP_sha1);
  return real();
}

int EVP_DigestInit_ex(EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl) {
  CALMORA_FORWARD(EVP_DigestInit_ex);
  return real(ctx, type, impl);
}

int EVP_DigestUpdate(EVP_MD_CTX* ctx, const void* d, size_t cnt) {
  CALMORA_FORWARD(EVP_DigestUpdate);
  return real(ctx, d, cnt);
}

int EVP_DigestFinal_ex(EVP_MD_CTX* ctx, unsigned char* md, unsigned int* s) {
  CALMORA_FORWARD(EVP_DigestFinal_ex);
  return real(ctx, md, s);
}

int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size,
               const EVP_MD* type, ENGINE* impl) {
  CALMORA_FORWARD(EVP_Digest);
  return real(data, count, md, size, type, impl);
}

int EVP_EncodeBlock(unsigned char* t, const unsigned char* f, int n) {
  CALMORA_FORWARD(EVP_EncodeBlock);
  return real(t, f, n);
}

const char* X509_verify_cert_error_string(long n) {
  CALMORA_FORWARD(X509_verify_cert_error_string);
  return real(n);
}

}  // extern "C"
