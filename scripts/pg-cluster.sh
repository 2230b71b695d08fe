#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests, in a folder of its own, on a local port, run by
# an unprivileged user (the "postgres" account when started as root).
#
#   bash scripts/pg-cluster.sh start DIR [PORT]   # prints the server's URL on stdout
#   bash scripts/pg-cluster.sh stop DIR           # stops it and removes DIR
#
# The tests take the URL from RZ_TEST_PG, e.g.
#   export RZ_TEST_PG=$(bash scripts/pg-cluster.sh start /tmp/rzpg)
# The cluster trusts local connections and does not sync to disk: it holds test data only.
set -euo pipefail

find_bin() {
  local d
  for d in /usr/lib/postgresql/*/bin; do
    if [ -x "$d/initdb" ]; then echo "$d"; return 0; fi
  done
  if command -v initdb >/dev/null 2>&1; then dirname "$(command -v initdb)"; return 0; fi
  echo "pg-cluster: initdb not found (Debian package postgresql)" >&2
  return 1
}

# Runs a command as the cluster's owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

cmd="${1:-}"
dir="${2:-}"
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start DIR [PORT] | stop DIR" >&2
  exit 2
fi

case "$cmd" in
start)
  BIN=$(find_bin)
  port="${3:-}"
  if [ -z "$port" ]; then
    port=$((20000 + ($$ % 20000)))
    while ! port_free "$port"; do port=$((port + 1)); done
  fi
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
      useradd --system --home-dir /var/lib/postgresql --shell /bin/bash postgres
    fi
    chown postgres "$dir"
    # The owner must reach the folder through its parents.
    chmod o+x "$(dirname "$dir")" 2>/dev/null || true
  fi
  as_owner "$BIN/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 \
    --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  as_owner "$BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  echo "postgresql://postgres@127.0.0.1:$port/postgres"
  ;;
stop)
  BIN=$(find_bin)
  if [ -d "$dir/data" ]; then
    as_owner "$BIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start DIR [PORT] | stop DIR" >&2
  exit 2
  ;;
esac
