#!/usr/bin/env bash
# Time and peak memory of the program where the size of what it reads has
# no bound of its own: a large trust file (the system's bundle repeated to
# about 50 MB in SSL_CERT_FILE, read at the first TLS handshake), and
# answers of unusual shapes from a small server on 127.0.0.1 (ten million
# repeated "name" members, one 100 MB cluster name, a million nulls). Each
# figure is /usr/bin/time's wall time and maximum resident set size of one
# whole run; the size of what was read stands beside it.
#
#   bench/limits.sh [path/to/calmora]       (default build/src/cli/calmora)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$root/build/src/cli/calmora}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() { for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return; sleep 0.1; done; }
measure() {  # label, bytes read, command...
  local label=$1 bytes=$2
  shift 2
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || true
  read -r wall kib <"$work/time"
  printf '%-34s %12s bytes  %7s s  %8s KiB peak  (%.1f x)\n' "$label" "$bytes" "$wall" "$kib" \
    "$(echo "$kib * 1024 / $bytes" | bc -l)"
}

# The trust file, and a TLS server whose certificate it does not hold: the
# run loads the whole file, then refuses the certificate.
python3 - "$work/bundle.pem" <<'EOF'
import sys
src = open('/etc/ssl/certs/ca-certificates.crt', 'rb').read()
with open(sys.argv[1], 'wb') as f:
    for _ in range(50_000_000 // len(src)):
        f.write(src)
EOF
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/key.pem" \
  -out "$work/cert.pem" -days 1 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 2>/dev/null
tls_port=$(free_port)
openssl s_server -accept "127.0.0.1:$tls_port" -cert "$work/cert.pem" -key "$work/key.pem" \
  -www -quiet >/dev/null 2>&1 &
pids+=($!)
wait_port "$tls_port"
measure "trust file of repeated bundles" "$(stat -c %s "$work/bundle.pem")" \
  env SSL_CERT_FILE="$work/bundle.pem" "$binary" list-regions --api-key k \
  --state-service-url "https://127.0.0.1:$tls_port"

# The answers: the organizations call gets a valid answer, the cluster list
# the shape under test.
python3 - "$work" <<'EOF'
import sys
w = sys.argv[1]
open(w + '/orgs.json', 'w').write(
    '{"data":{"organizations":[{"name":"O","orgID":"9373575f-e129-4486-88de-099bc78a66f2",'
    '"projects":[{"projectID":"7e70ceb8-7f0c-4aba-b772-5e7f718a6534",'
    '"orgID":"9373575f-e129-4486-88de-099bc78a66f2","name":"P"}],'
    '"cells":[{"cellID":"af68f080-dcb7-49de-93fc-0e976c3a5536","region":"US West 1 (Oregon)",'
    '"provider":"AWS","bottomlessEnabled":true}],'
    '"subscriptions":[{"plan":"CloudStandardV1","expiredAt":null}]}]}}')
cluster = ('{"clusterID":"6ba7b810-9dad-41d1-80b4-000000000000","name":"cluster-0",'
           '"createdAt":"2024-03-01T08:00:00.000Z","expiresAt":null,"terminatedAt":null,'
           '"attributes":["Bottomless"],"cell":{"cellID":"af68f080-dcb7-49de-93fc-0e976c3a5536",'
           '"region":"US West 1 (Oregon)","provider":"AWS","bottomlessEnabled":true},'
           '"info":{"state":"Active","firewallRanges":["10.0.0.0/16"],"units":1,"milliUnits":1000},'
           '"version":{"semVer":"8.1.0"}}')
def answer(name, clusters):
    open(w + '/' + name + '.json', 'w').write('{"data":{"clusters":[' + clusters + ']}}')
answer('repeated', cluster.replace('"name":"cluster-0",', '"name":"cluster-0",' * 10_000_000, 1))
answer('huge', cluster.replace('"name":"cluster-0"', '"name":"' + 'n' * 100_000_000 + '"', 1))
answer('nulls', ','.join(['null'] * 1_000_000))
EOF
cat >"$work/server.py" <<'EOF'
import http.server, sys
orgs = open(sys.argv[2], 'rb').read()
body = open(sys.argv[3], 'rb').read()
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def do_POST(self):
        request = self.rfile.read(int(self.headers.get('Content-Length', '0')))
        out = orgs if b'organizations' in request else body
        self.send_response(200)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(out)))
        self.end_headers()
        self.wfile.write(out)
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), Handler).serve_forever()
EOF
for shape in repeated huge nulls; do
  port=$(free_port)
  python3 "$work/server.py" "$port" "$work/orgs.json" "$work/$shape.json" &
  pids+=($!)
  wait_port "$port"
  measure "answer: $shape" "$(stat -c %s "$work/$shape.json")" \
    "$binary" list-clusters --api-key k --state-service-url "http://127.0.0.1:$port"
done
