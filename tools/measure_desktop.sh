#!/usr/bin/env bash
# What the desktop program costs under Xvfb, for one or more builds side by side: start to the
# first title frame on screen, CPU of a core (all threads) and memory during the show, and the
# show loop's passes per second.
#
# Usage: tools/measure_desktop.sh RUNS XWD_COUNT LABEL=BUILD_DIR [LABEL=BUILD_DIR ...]
#   BUILD_DIR holds fireworks, the five samples and bench/loop_rate (a release build).
#   XWD_COUNT is the end-to-end test's screenshot counter (build/tests/xwd_count).
# The builds take turns, run after run, so they share the machine's load alike. Prints each run,
# then the medians per build.
#   title ms   exec to the first screenshot that shows the title's text (screenshots taken back to
#              back, one every few ms; the figure includes up to one screenshot's time)
#   cpu %      CPU time of all the program's threads over 5 s of the show, 4 s after it started
#   rss MB     VmRSS at the end of that window; hwm MB its peak (VmHWM)
#   passes/s   bench/loop_rate over 5 s: the show loop without sound, same display path
#   loop cpu % CPU of all loop_rate's threads over 4 s of that run, so the pass rate and the CPU
#              come from the same seconds (the show's own rate depends on the machine's load)
set -euo pipefail
export LC_ALL=C

runs=$1
xwd_count=$(realpath "$2")
shift 2
labels=()
dirs=()
for pair in "$@"; do
  labels+=("${pair%%=*}")
  dirs+=("$(realpath "${pair#*=}")")
done

SHOW_WARMUP=4      # seconds into the show before CPU is measured
CPU_WINDOW=5       # seconds
LOOP_SECONDS=5
TICKS=$(getconf CLK_TCK)

work=$(mktemp -d)
. "$(dirname "$0")/../tests/e2e/e2e_common.sh"
show_stop_signal=KILL
start_xvfb >/dev/null

title_on_screen() {
  shoot || return 1
  (($(count 330 292 104 16 FFFF00) > 340))
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$show_pid/stat"; }
status_mb() { awk -v key="$1:" '$1 == key {printf "%.1f", $2 / 1024}' "/proc/$show_pid/status"; }

median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One run of one build; appends "title cpu rss hwm passes" to $work/<label>.
measure() {
  local label=$1 dir=$2
  local run_dir
  fireworks=$dir/fireworks
  sample_dir=$dir
  run_dir=$(new_run_dir)
  local start
  start=$(now_ms)
  start_show "$run_dir"
  until title_on_screen; do :; done
  local title=$(($(now_ms) - start))
  local window
  window=$(window_named "$TITLE")
  press "$window" space
  sleep "$SHOW_WARMUP"
  local before after
  before=$(cpu_ticks)
  sleep "$CPU_WINDOW"
  after=$(cpu_ticks)
  local cpu rss hwm
  cpu=$(awk -v t=$((after - before)) -v hz="$TICKS" -v s="$CPU_WINDOW" 'BEGIN {printf "%.1f", 100 * t / hz / s}')
  rss=$(status_mb VmRSS)
  hwm=$(status_mb VmHWM)
  press "$window" Escape
  wait "$show_pid" || true
  show_pid=""
  (cd "$run_dir" && exec env SDL_VIDEODRIVER=x11 "$dir/bench/loop_rate" "$LOOP_SECONDS") \
    >"$work/loop.out" 2>/dev/null &
  show_pid=$!
  sleep 0.5
  before=$(cpu_ticks)
  sleep $((LOOP_SECONDS - 1))
  after=$(cpu_ticks)
  wait "$show_pid" || true
  show_pid=""
  local passes loop_cpu
  passes=$(awk '{for (i = 1; i < NF; ++i) if ($(i + 1) == "passes") print $i}' "$work/loop.out")
  loop_cpu=$(awk -v t=$((after - before)) -v hz="$TICKS" -v s=$((LOOP_SECONDS - 1)) 'BEGIN {printf "%.1f", 100 * t / hz / s}')
  echo "$title $cpu $rss $hwm $passes $loop_cpu" >>"$work/$label"
  printf '%-8s run %d: title %5d ms  cpu %5.1f %%  rss %6.1f MB  hwm %6.1f MB  %6s passes/s at %5.1f %%\n' \
    "$label" "$3" "$title" "$cpu" "$rss" "$hwm" "$passes" "$loop_cpu"
}

for ((run = 1; run <= runs; ++run)); do
  for i in "${!labels[@]}"; do measure "${labels[$i]}" "${dirs[$i]}" "$run"; done
done

echo "medians of $runs runs:"
for label in "${labels[@]}"; do
  printf '%-8s title %s ms  cpu %s %%  rss %s MB  hwm %s MB  %s passes/s at %s %%\n' "$label" \
    "$(cut -d' ' -f1 "$work/$label" | median)" "$(cut -d' ' -f2 "$work/$label" | median)" \
    "$(cut -d' ' -f3 "$work/$label" | median)" "$(cut -d' ' -f4 "$work/$label" | median)" \
    "$(cut -d' ' -f5 "$work/$label" | median)" "$(cut -d' ' -f6 "$work/$label" | median)"
done
