#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs the tests.
set -euo pipefail
cd "$(dirname "$0")"
# The end-to-end test runs the program on its own X server (xfonts-base: the fonts of SDL's message box).
tools/install-deps.sh xvfb xdotool x11-apps xfonts-base imagemagick
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
# The WebAssembly build (Debian's emscripten; node runs it) for the test that compares it with the native one.
tools/install-deps.sh emscripten node-acorn
cmake --preset web >/dev/null
cmake --build --preset web -j"$(nproc)"
ctest --preset release -j"$(nproc)"
