#!/usr/bin/env bash
# Builds the browser version of the show (installing what is missing) and serves its site folder,
# build-web/site/, on 127.0.0.1 with tools/serve_site.py.
# Usage: ./run-web.sh [PORT]   (8000 when not given)
set -euo pipefail
cd "$(dirname "$0")"
port=${1:-8000}
tools/install-deps.sh emscripten node-acorn nodejs python3
cmake --preset web >/dev/null
cmake --build --preset web -j"$(nproc)"
echo "The show is at http://127.0.0.1:$port/ (a browser with WebAssembly SIMD: Chrome 91+, Firefox 89+, Safari 16.4+)."
echo "After one visit it also opens without the server, and the browser offers to install it."
echo "Press Ctrl+C to stop serving."
exec python3 tools/serve_site.py build-web/site --port "$port" --policy
