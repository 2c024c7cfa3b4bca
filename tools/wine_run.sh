#!/usr/bin/env bash
# Runs a Windows program of the build under wine, in the wine prefix named by WINEPREFIX or else in
# the build's own one (the first argument), which it makes on first use without the Mono and Gecko
# installers. The build runs its tools (make_samples, make_icons) through this.
#
# Usage: wine_run.sh DEFAULT_PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-$1}
shift
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEDEBUG=${WINEDEBUG:--all}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Two tools of a parallel build may start at once: one makes the prefix, the other waits.
  flock "$WINEPREFIX/.making" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1'
fi
exec wine "$@"
