#!/usr/bin/env bash
# Sets up, builds and starts the client on the demo program folder (demo-home/, made on first run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
bash scripts/build.sh revozod revozod-demo
HOME_DIR="${REVOZOD_HOME:-$PWD/demo-home}"
./build/demo/revozod-demo "$HOME_DIR"
exec ./build/src/app/revozod --home "$HOME_DIR" "$@"
