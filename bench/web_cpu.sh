#!/usr/bin/env bash
# The browser's whole processor time while the show runs in front, in chromium and Firefox ESR, with
# the show loop's passes per second against the native program's and the canvas frames shown per
# second; measured in turns in one run, medians of ROUNDS. Checks the limits: the whole browser
# (all its processes) at most 0.3 cores, at least 0.8 times the native passes per second, at least
# 55 frames shown per second; exits 1 when one is missed.
# Usage: bench/web_cpu.sh [ROUNDS] [SECONDS] [worker|page] [OTHER_BUILD_WEB]   (after building the
# release and web presets and `npm ci` in tests/web). SECONDS: of each run, at least 5, since the
# browsers' processor time and frames are measured from 3 s after the first frame. With "page" the
# server leaves out the cross-origin isolation headers and the page runs the program on its own
# thread, for comparison. OTHER_BUILD_WEB: another checkout's build-web (say, an older commit's),
# run in turns with this one in each engine; its medians are printed beside, without the limits.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
seconds=${2:-15}
way=${3:-worker}
other=${4:+$(realpath "$4")}
cores_max=0.3
passes_ratio_min=0.8
frames_min=55
source bench/native_beside.sh

engines=(chromium firefox)
for ((round = 1; round <= rounds; ++round)); do
  DISPLAY=$native_display SDL_AUDIODRIVER=dummy ./build/bench/loop_rate "$seconds" | tee -a "$work/native"
  echo
  for engine in "${engines[@]}"; do
    (cd tests/web && node engine_rates.mjs "$engine" ../../build-web "$seconds" "$way") | tee -a "$work/$engine"
    if [[ -n $other ]]; then
      (cd tests/web && node engine_rates.mjs "$engine" "$other" "$seconds" "$way") | tee -a "$work/other-$engine"
    fi
  done
done

# Median passes per second, canvas frames per second and cores of one engine's runs in FILE.
medians() {
  passes=$(grep -o '[0-9]* passes per second' "$1" | awk '{print $1}' | median)
  frames=$(grep -o '[0-9.]* canvas frames' "$1" | awk '{print $1}' | median)
  cores=$(grep -o 'browser [0-9.]* cores' "$1" | awk '{print $2}' | median)
}

native=$(grep -o '[0-9]* passes per second' "$work/native" | awk '{print $1}' | median)
echo "native: median $native passes per second"
status=0
for engine in "${engines[@]}"; do
  if [[ -n $other ]]; then
    medians "$work/other-$engine"
    echo "$engine ($way), $other: median whole browser $cores cores, $passes passes per second," \
         "$frames canvas frames shown per second"
  fi
  medians "$work/$engine"
  ratio=$(awk -v a="$passes" -v b="$native" 'BEGIN {printf "%.2f", a / b}')
  verdict=$(awk -v c="$cores" -v r="$ratio" -v f="$frames" -v cm="$cores_max" -v rm="$passes_ratio_min" -v fm="$frames_min" \
    'BEGIN {print (c <= cm && r >= rm && f >= fm) ? "within the limits" : "OUTSIDE the limits"}')
  echo "$engine ($way): median whole browser $cores cores (limit $cores_max), $passes passes per second" \
       "= $ratio x native (limit $passes_ratio_min), $frames canvas frames shown per second (limit $frames_min): $verdict"
  [[ $verdict == within* ]] || status=1
done
exit "$status"
