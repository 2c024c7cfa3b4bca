#!/usr/bin/env bash
# Runs the same scripted show natively and as WebAssembly under node, side by side, and compares
# the hash of every frame and of the pool; on a difference it names the first frame that differs.
#
# Usage: compare_runs.sh NATIVE_RUN WEB_RUN_JS NODE SAMPLE_DIR SHOW_SECONDS [PERTURBED_NATIVE_FRAME]
# Both runs start in SAMPLE_DIR, where they read the same five samples. The last argument changes
# one pixel of that frame in the native run only, to see the comparison fail.
set -uo pipefail

if (($# < 5)); then
    echo "usage: $0 NATIVE_RUN WEB_RUN_JS NODE SAMPLE_DIR SHOW_SECONDS [PERTURBED_NATIVE_FRAME]" >&2
    exit 2
fi
native=$1 web=$2 node=$3 sampleDir=$4 seconds=$5 perturbed=${6:-0}

fail() {
    echo "FAIL: $*"
    exit 1
}

[[ -f $web ]] || fail "the WebAssembly build is missing ($web): build it with" \
    "'cmake --preset web && cmake --build --preset web' (./run-tests.sh does)"
command -v "$node" >/dev/null || fail "node is missing: it runs the WebAssembly build"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$sampleDir" && exec "$native" "$seconds" "$perturbed" >"$out/native.txt" 2>"$out/native.err") &
nativePid=$!
(cd "$sampleDir" && exec "$node" --no-experimental-fetch "$web" "$seconds" >"$out/web.txt" 2>"$out/web.err") &
webPid=$!
wait "$nativePid"
nativeCode=$?
wait "$webPid"
webCode=$?
((nativeCode == 0)) || fail "the native run exited with $nativeCode: $(tail -n 3 "$out/native.err")"
((webCode == 0)) || fail "the WebAssembly run exited with $webCode: $(tail -n 3 "$out/web.err")"

frames=$(grep -c '^frame ' "$out/native.txt")
grep -q '^end 0 ' "$out/native.txt" || fail "the native run did not end with code 0"
((frames > 0)) || fail "the native run presented no frame"

if cmp -s "$out/native.txt" "$out/web.txt"; then
    echo "identical: $frames frames, then: $(tail -n 1 "$out/native.txt")"
    exit 0
fi

# The first line that differs; paste gives empty lines where the shorter run has ended.
line=$(paste -d '\n' "$out/native.txt" "$out/web.txt" | awk 'NR % 2 { a = $0; next } a != $0 { print NR / 2; exit }')
[[ -n $line ]] || fail "the outputs differ only in their line ends"
nativeLine=$(sed -n "${line}p" "$out/native.txt")
webLine=$(sed -n "${line}p" "$out/web.txt")
what=$(awk '{ print ($1 == "frame") ? "frame " $2 : "the end" }' <<<"${nativeLine:-$webLine}")
echo "first difference at $what: (frame N clock frame-hash pool-hash)"
echo "  native: ${nativeLine:-(run ended)}"
echo "  web:    ${webLine:-(run ended)}"
fail "the native and WebAssembly runs differ ($frames native frames; are both builds up to date?)"
