#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs the tests.
set -euo pipefail
cd "$(dirname "$0")"
# The end-to-end test runs the program on its own X server (xfonts-base: the fonts of SDL's message box).
tools/install-deps.sh xvfb xdotool x11-apps xfonts-base imagemagick
# The browser build and its test in headless chromium, driven by playwright-core from npm.
web_packages=(emscripten node-acorn nodejs python3 chromium)
command -v npm >/dev/null || web_packages+=(npm)
tools/install-deps.sh "${web_packages[@]}"
cmake --preset web >/dev/null
cmake --build --preset web -j"$(nproc)"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
ctest --preset release -j"$(nproc)"
