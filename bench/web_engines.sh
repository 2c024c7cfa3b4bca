#!/usr/bin/env bash
# Show-loop passes per second and canvas frames shown per second of the browser build in chromium,
# Firefox ESR and WebKitGTK, measured in turns in one run, with their medians; with a second web
# build folder (another checkout's build-web), each engine runs both builds in turn and the ratio
# of their passes is printed too.
# Usage: bench/web_engines.sh [ROUNDS] [SECONDS] [OTHER_BUILD_WEB]   (after building the web preset
# and `npm ci` in tests/web)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
seconds=${2:-10}
other=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

builds=("$PWD/build-web")
[ -n "$other" ] && builds+=("$(cd "$other" && pwd)")
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

for ((round = 1; round <= rounds; ++round)); do
  for engine in chromium firefox webkit; do
    for index in "${!builds[@]}"; do
      (cd tests/web && node engine_rates.mjs "$engine" "${builds[$index]}" "$seconds") | tee -a "$work/$engine-$index"
    done
  done
done
for engine in chromium firefox webkit; do
  for index in "${!builds[@]}"; do
    passes=$(grep -o '[0-9]* passes per second' "$work/$engine-$index" | awk '{print $1}' | median)
    frames=$(grep -o '[0-9.]* canvas frames' "$work/$engine-$index" | awk '{print $1}' | median)
    echo "$engine ${builds[$index]}: median $passes passes per second, $frames canvas frames shown per second"
    echo "$passes" > "$work/passes-$engine-$index"
  done
  if [ -n "$other" ]; then
    echo "$engine: passes per second, this build / the other: $(awk -v a="$(cat "$work/passes-$engine-0")" \
      -v b="$(cat "$work/passes-$engine-1")" 'BEGIN {printf "%.2f", a / b}')"
  fi
done
