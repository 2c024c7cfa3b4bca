#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs the tests.
set -euo pipefail
cd "$(dirname "$0")"
# The end-to-end test runs the program on its own X server (xfonts-base: the fonts of SDL's message box).
tools/install-deps.sh xvfb xdotool x11-apps xfonts-base imagemagick
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
ctest --preset release -j"$(nproc)"
# The same tests on the sanitizer build (address, undefined behaviour, leaks).
cmake --preset debug >/dev/null
cmake --build --preset debug -j"$(nproc)"
ctest --preset debug -j"$(nproc)"
