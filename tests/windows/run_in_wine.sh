#!/usr/bin/env bash
# Runs one Windows program under wine in a wine prefix made for the run and removed after it; the
# program's output and exit code are the script's.
#
# Usage: run_in_wine.sh PROGRAM.exe [ARGUMENTS...]
set -uo pipefail
dir=$(mktemp -d)
. "$(dirname "$0")/wine_session.sh"
trap 'stop_wine_prefix; rm -rf "$dir"' EXIT
start_wine_prefix "$dir/prefix" || { echo "wineboot failed: $(tail -n 3 "$dir/prefix.boot.log")" >&2; exit 1; }
wine "$@"
