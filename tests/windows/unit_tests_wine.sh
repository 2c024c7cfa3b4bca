#!/usr/bin/env bash
# Runs the unit tests of the Windows build under wine, one program after the other in one wine
# prefix of their own, and fails when any of them fails.
#
# Usage: unit_tests_wine.sh TEST_PROGRAM.exe...
set -uo pipefail
for program in "$@"; do
  [ -f "$program" ] || { echo "FAIL: $program is missing: build the windows preset first (./run-tests.sh does)"; exit 1; }
done
dir=$(mktemp -d)
. "$(dirname "$0")/wine_session.sh"
trap 'stop_wine_prefix; rm -rf "$dir"' EXIT
start_wine_prefix "$dir/prefix" || { echo "wineboot failed: $(tail -n 3 "$dir/prefix.boot.log")"; exit 1; }
failed=()
for program in "$@"; do
  echo "=== $(basename "$program")"
  # The programs' output is in text mode (CR LF); written to a file, not a pipe, it is buffered.
  code=0
  program=$(realpath "$program")
  (cd "$(dirname "$program")" && wine "$program" --gtest_brief=1 >"$dir/out.txt" 2>&1) || code=$?
  tr -d '\r' <"$dir/out.txt"
  [ "$code" -eq 0 ] || failed+=("$(basename "$program") (exit code $code)")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAIL: ${failed[*]}"
  exit 1
fi
echo "all Windows unit test programs passed under wine"
