#!/usr/bin/env bash
# Runs the same scripted show natively and as another build (WebAssembly under node, the Windows
# build under wine), side by side, and compares the hash of every frame and of the pool; on a
# difference it names the first frame that differs.
#
# Usage: compare_runs.sh NATIVE_RUN SAMPLE_DIR SHOW_SECONDS PERTURBED_NATIVE_FRAME NAME OTHER_RUN...
# Both runs start in SAMPLE_DIR, where they read the same five samples; OTHER_RUN is the command of
# the other build's run, which gets SHOW_SECONDS as its last argument, and NAME what the messages
# call it. PERTURBED_NATIVE_FRAME (0 for none) changes one pixel of that frame in the native run
# only, to see the comparison fail.
set -uo pipefail

if (($# < 6)); then
    echo "usage: $0 NATIVE_RUN SAMPLE_DIR SHOW_SECONDS PERTURBED_NATIVE_FRAME NAME OTHER_RUN..." >&2
    exit 2
fi
native=$1 sampleDir=$2 seconds=$3 perturbed=$4 name=$5
shift 5
other=("$@")

fail() {
    echo "FAIL: $*"
    exit 1
}

for part in "${other[@]}"; do
    [[ $part != */* || -e $part ]] || fail "$part is missing: build the $name first (./run-tests.sh does)"
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$sampleDir" && exec "$native" "$seconds" "$perturbed" >"$out/native.txt" 2>"$out/native.err") &
nativePid=$!
(cd "$sampleDir" && exec "${other[@]}" "$seconds" >"$out/other.raw" 2>"$out/other.err") &
otherPid=$!
wait "$nativePid"
nativeCode=$?
wait "$otherPid"
otherCode=$?
((nativeCode == 0)) || fail "the native run exited with $nativeCode: $(tail -n 3 "$out/native.err")"
((otherCode == 0)) || fail "the $name run exited with $otherCode: $(tail -n 3 "$out/other.err")"
# A Windows program's standard output is in text mode: its lines end in CR LF.
tr -d '\r' <"$out/other.raw" >"$out/other.txt"

frames=$(grep -c '^frame ' "$out/native.txt")
grep -q '^end 0 ' "$out/native.txt" || fail "the native run did not end with code 0"
((frames > 0)) || fail "the native run presented no frame"

if cmp -s "$out/native.txt" "$out/other.txt"; then
    echo "identical: $frames frames, then: $(tail -n 1 "$out/native.txt")"
    exit 0
fi

# The first line that differs; paste gives empty lines where the shorter run has ended.
line=$(paste -d '\n' "$out/native.txt" "$out/other.txt" | awk 'NR % 2 { a = $0; next } a != $0 { print NR / 2; exit }')
[[ -n $line ]] || fail "the outputs differ only in their line ends"
nativeLine=$(sed -n "${line}p" "$out/native.txt")
otherLine=$(sed -n "${line}p" "$out/other.txt")
what=$(awk '{ print ($1 == "frame") ? "frame " $2 : "the end" }' <<<"${nativeLine:-$otherLine}")
echo "first difference at $what: (frame N clock frame-hash pool-hash)"
echo "  native: ${nativeLine:-(run ended)}"
echo "  $name: ${otherLine:-(run ended)}"
fail "the native and $name runs differ ($frames native frames; are both builds up to date?)"
