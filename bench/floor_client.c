/* The floor of one service command: the least a C program costs that posts
 * one recorded request and reads the whole answer. Built twice: plain, and
 * with OpenSSL linked statically and -no-pie, trusting one CA file only
 * (FLOOR_TLS), the cheapest trust a TLS client can have.
 *
 *   floor_http_client  http://127.0.0.1:PORT/public  HEADERS BODY
 *   floor_https_client https://127.0.0.1:PORT/public HEADERS BODY CAFILE
 *
 * HEADERS holds "Name: value" lines as bench/fake_server records them. The
 * answer must carry a Content-Length (both benchmark servers send one). Exit
 * status 0 only for a whole 200 answer. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#ifdef FLOOR_TLS
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
static SSL* ssl;
#endif

static int fd;

static long Send(const char* p, size_t n) {
#ifdef FLOOR_TLS
  return SSL_write(ssl, p, (int)n);
#else
  return send(fd, p, n, MSG_NOSIGNAL);
#endif
}

static long Recv(char* p, size_t n) {
#ifdef FLOOR_TLS
  return SSL_read(ssl, p, (int)n);
#else
  return recv(fd, p, n, 0);
#endif
}

static char* Slurp(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  char* buf = NULL;
  size_t cap = 0, n = 0, got;
  do {
    if (n + 4096 > cap) buf = realloc(buf, cap = (cap + 4096) * 2);
    got = fread(buf + n, 1, cap - n, f);
    n += got;
  } while (got > 0);
  fclose(f);
  *size = n;
  return buf;
}

int main(int argc, char** argv) {
#ifdef FLOOR_TLS
  if (argc != 5) return 2;
#else
  if (argc != 4) return 2;
#endif
  char host[64];
  int port;
  char path[256];
  const char* url = strstr(argv[1], "://");
  if (!url || sscanf(url + 3, "%63[^:]:%d%255s", host, &port, path) != 3) return 2;
  size_t hn, bn;
  char* headers = Slurp(argv[2], &hn);
  char* body = Slurp(argv[3], &bn);
  if (!headers || !body) return 2;

  char* req = malloc(hn * 2 + bn + 512);
  int n = sprintf(req, "POST %s HTTP/1.1\r\nHost: %s:%d\r\n", path, host, port);
  for (size_t i = 0; i < hn; ++i) {
    if (headers[i] == '\n') req[n++] = '\r';
    req[n++] = headers[i];
  }
  n += sprintf(req + n, "Content-Length: %zu\r\n\r\n", bn);
  memcpy(req + n, body, bn);
  size_t total = (size_t)n + bn;

  struct sockaddr_in addr = {0};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((unsigned short)port);
  if (inet_pton(AF_INET, host, &addr.sin_addr) != 1) return 2;
  fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0) return 1;

#ifdef FLOOR_TLS
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx || SSL_CTX_load_verify_locations(ctx, argv[4], NULL) != 1) return 1;
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, NULL);
  ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host);
  if (SSL_connect(ssl) != 1) return 1;
#endif

  for (size_t off = 0; off < total;) {
    long w = Send(req + off, total - off);
    if (w <= 0) return 1;
    off += (size_t)w;
  }

  // The head is gathered until its end; the body is written out as it
  // arrives, so that memory stays that of one buffer whatever the answer.
  static char buf[1 << 20];
  size_t have = 0, need = (size_t)-1, done = 0;
  char* head = NULL;
  size_t cap = 0;
  int status = 0;
  for (;;) {
    long r = Recv(buf, sizeof buf);
    if (r <= 0) break;
    const char* body = buf;
    size_t n = (size_t)r;
    if (need == (size_t)-1) {
      if (have + n > cap) head = realloc(head, cap = (have + n) * 2);
      memcpy(head + have, buf, n);
      have += n;
      char* end = memmem(head, have, "\r\n\r\n", 4);
      if (!end) continue;
      sscanf(head, "HTTP/1.%*d %d", &status);
      *end = '\0';
      char* cl = strcasestr(head, "\r\ncontent-length:");
      if (!cl) return 1;
      need = strtoul(cl + 17, NULL, 10);
      body = end + 4;
      n = (size_t)(head + have - body);
    }
    if (n > need - done) n = need - done;
    fwrite(body, 1, n, stdout);
    done += n;
    if (done >= need) break;
  }
  if (done < need || status != 200) return 1;
  return 0;
}
