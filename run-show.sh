#!/usr/bin/env bash
# Builds the show (installing what is missing) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
# --debug: the sanitizer build, whose leak checker skips what system libraries keep until exit.
preset=release
build=build
if [ "${1:-}" = "--debug" ]; then
  preset=debug
  build=build-debug
  export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  # Without GL: Mesa's driver is unloaded before the leak check, which then cannot name its blocks.
  export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target fireworks -j"$(nproc)"
cd "$build"
exec ./fireworks
