#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest (headless). The tests that touch the
# database run on SQLite and on PostgreSQL: a throw-away PostgreSQL cluster is started for the
# run (unless RZ_TEST_PG already names a server) and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
if [ -z "${RZ_TEST_PG:-}" ]; then
  PG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/rz-pg.XXXXXX")
  ROOT=$PWD
  trap 'bash "$ROOT/scripts/pg-cluster.sh" stop "$PG_DIR/cluster"; rm -rf "$PG_DIR"' EXIT
  url=$(bash scripts/pg-cluster.sh start "$PG_DIR/cluster")
  export RZ_TEST_PG="$url"
  echo "PostgreSQL test server: $RZ_TEST_PG"
fi
cd build
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
