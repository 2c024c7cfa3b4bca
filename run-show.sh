#!/usr/bin/env bash
# Builds the show (installing what is missing) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target fireworks -j"$(nproc)"
cd build
exec ./fireworks
