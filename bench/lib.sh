# Shared by the benchmark scripts (sourced, not run): the servers of
# scripts/servers.sh (servers_begin, start_server, stop_server, demo_key) and
#
#   make_tls DIR              a throwaway CA (DIR/ca.pem) and a certificate
#                             for 127.0.0.1 it signed (DIR/cert.pem, DIR/key.pem)

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/servers.sh"

make_tls() {
  local dir=$1
  mkdir -p "$dir"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=bench-ca -keyout "$dir/ca.key" -out "$dir/ca.pem" \
    -addext basicConstraints=critical,CA:TRUE 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 \
    -keyout "$dir/key.pem" -out "$dir/req.pem" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\n' >"$dir/ext"
  openssl x509 -req -in "$dir/req.pem" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$dir/ext" -out "$dir/cert.pem" 2>/dev/null
}
