#!/usr/bin/env bash
# The glow pass natively (SSE2) and as WebAssembly SIMD under node, in alternating rounds on the
# same frames and on a sequence of the show's passes through the frame's record, and the ratio of
# their medians.
#
# Usage: bench/glow_wasm_vs_native.sh [ROUNDS] [PASSES]   (defaults 5 and 301)
# Builds glow_rate in the release and web presets first. Each round runs the native tool, then the
# WebAssembly one, each timing PASSES passes per frame; the figure for a side is the median of its
# round medians, and the ratio is WebAssembly / native.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
passes=${2:-301}
limit=1.25   # the WebAssembly kernel may take at most this many times the native one

cmake --preset release >/dev/null
cmake --build --preset release --target glow_rate -j"$(nproc)" >/dev/null
cmake --preset web >/dev/null
cmake --build --preset web --target glow_rate -j"$(nproc)" >/dev/null
native=$PWD/build/bench/glow_rate
web=$PWD/build-web/bench/glow_rate.js

# An empty folder for both: neither finds the samples, so both runs of the show are alike.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out"
for ((round = 1; round <= rounds; ++round)); do
    "$native" "$passes" >>native.txt
    node --no-experimental-fetch "$web" "$passes" >>web.txt
done

echo "native kernel: $(awk '$1 == "kernel" { $1 = ""; print substr($0, 2); exit }' native.txt)"
echo "web kernel:    $(awk '$1 == "kernel" { $1 = ""; print substr($0, 2); exit }' web.txt)"
if ! diff <(grep '^frame' native.txt | sort -u) <(grep '^frame' web.txt | sort -u) >/dev/null; then
    echo "the two builds did not time the same frames or disagree on the result:" >&2
    diff <(grep '^frame' native.txt | sort -u) <(grep '^frame' web.txt | sort -u) >&2
    exit 1
fi
grep '^frame' native.txt | sort -u | awk '{ printf "frame %-8s %5.1f %% of pixels are 0\n", $2, $3 }'

# Median of a column of numbers read from stdin.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-8s %-17s %12s %12s %7s   (median µs per pass, %d rounds of %d passes)\n' \
    frame pass native wasm ratio "$rounds" "$passes"
for frame in $(awk '$1 == "median" { print $2 }' native.txt | sort -u); do
    for pass in $(awk -v f="$frame" '$1 == "median" && $2 == f { print $3 }' native.txt | sort -u); do
        n=$(awk -v f="$frame" -v p="$pass" '$1 == "median" && $2 == f && $3 == p { print $4 }' native.txt | median)
        if ! awk -v f="$frame" -v p="$pass" '$1 == "median" && $2 == f && $3 == p { found = 1 } END { exit !found }' web.txt; then
            # a kernel the WebAssembly build does not have
            printf '%-8s %-17s %12.1f %12s\n' "$frame" "$pass" "$n" "-"
            continue
        fi
        w=$(awk -v f="$frame" -v p="$pass" '$1 == "median" && $2 == f && $3 == p { print $4 }' web.txt | median)
        ratio=$(awk -v n="$n" -v w="$w" 'BEGIN { printf "%.3f", w / n }')
        verdict=""
        if [[ $pass == GlowPassSse2 || $pass == RecordedSse2 ]]; then
            verdict=$(awk -v r="$ratio" -v l="$limit" 'BEGIN { print (r <= l) ? "within " l "x" : "OVER " l "x" }')
        fi
        printf '%-8s %-17s %12.1f %12.1f %7s   %s\n' "$frame" "$pass" "$n" "$w" "$ratio" "$verdict"
    done
done
