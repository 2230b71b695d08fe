#!/usr/bin/env bash
# Configures and builds the project in build/ (targets given as arguments, else everything).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 2)
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LAUNCHER[@]}" >/dev/null
if [ "$#" -gt 0 ]; then
  for t in "$@"; do cmake --build build --target "$t" -j "$JOBS"; done
else
  cmake --build build -j "$JOBS"
fi
