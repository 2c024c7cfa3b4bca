# Sourced by the benchmark scripts that run the native program beside a browser: a scratch folder
# ($work), a private Xvfb for the native program ($native_display), both removed on exit, and
# `median`, which prints the median of the numbers on its input, one per line.
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
until grep -qs '^[0-9]' "$work/display"; do sleep 0.1; done
native_display=":$(head -n1 "$work/display")"

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
