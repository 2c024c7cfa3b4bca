#!/usr/bin/env bash
# Builds the browser version of the show (installing what is missing) and serves it on 127.0.0.1.
# Usage: ./run-web.sh [PORT]   (8000 when not given)
set -euo pipefail
cd "$(dirname "$0")"
port=${1:-8000}
tools/install-deps.sh emscripten node-acorn nodejs python3
cmake --preset web >/dev/null
cmake --build --preset web -j"$(nproc)"
echo "The show is at http://127.0.0.1:$port/ (a browser with WebAssembly SIMD: Chrome 91+, Firefox 89+, Safari 16.4+)."
echo "Press Ctrl+C to stop serving."
cd build-web
exec python3 -m http.server --bind 127.0.0.1 "$port"
