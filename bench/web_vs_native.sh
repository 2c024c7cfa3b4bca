#!/usr/bin/env bash
# Show-loop passes per second of the native program under Xvfb and of the browser build in headless
# chromium, measured in turns in one run, with their medians and ratio; also the browser's canvas
# frames shown per second and the gzipped size of the program's .wasm (samples are separate files).
# Usage: bench/web_vs_native.sh [ROUNDS] [SECONDS]   (after building the release and web presets
# and `npm ci` in tests/web)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
seconds=${2:-5}
source bench/native_beside.sh

for ((round = 1; round <= rounds; ++round)); do
  DISPLAY=$native_display SDL_AUDIODRIVER=dummy ./build/bench/loop_rate "$seconds" | tee -a "$work/native"
  (cd tests/web && node web_rates.mjs ../../build-web "$seconds") | tee -a "$work/web"
done
native=$(grep -o '[0-9]* passes per second' "$work/native" | awk '{print $1}' | median)
web=$(grep -o '[0-9]* passes per second' "$work/web" | awk '{print $1}' | median)
frames=$(grep -o '[0-9.]* canvas frames' "$work/web" | awk '{print $1}' | median)
echo "median passes per second: native $native, chromium $web, ratio $(awk -v w="$web" -v n="$native" 'BEGIN {printf "%.2f", w / n}')"
echo "median canvas frames shown per second in chromium: $frames"
echo "fireworks.wasm gzipped: $(gzip -9 -c build-web/site/fireworks.wasm | wc -c) bytes"
