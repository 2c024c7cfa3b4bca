#!/usr/bin/env bash
# What the desktop program costs under Xvfb, for one or more builds side by side: start to the
# first title frame on screen, CPU of a core (all threads) and memory during the show, the show
# loop's passes per second, and the X server's CPU meanwhile.
#
# Usage: tools/measure_desktop.sh [--screen WIDTHxHEIGHT] RUNS XWD_COUNT LABEL=BUILD_DIR [LABEL=BUILD_DIR ...]
#   --screen   the Xvfb screen (800x600 unless given); the program fills it, scaling the frame
#   BUILD_DIR holds fireworks, the five samples and bench/loop_rate (a release build).
#   XWD_COUNT is the end-to-end test's screenshot counter (build/tests/xwd_count).
# The builds take turns, run after run, so they share the machine's load alike. Prints each run,
# then the medians per build.
#   title ms   exec to the first screenshot that shows the title's text (screenshots taken back to
#              back, one every few ms; the figure includes up to one screenshot's time)
#   cpu %      CPU time of all the program's threads over 5 s of the show, 4 s after it started
#   X %        CPU time of the X server over the same 5 s
#   show/s     the show's own passes per second over those 5 s: the main thread's voluntary context
#              switches, one per pass in its 1 ms sleep (within 1 % of bench/loop_rate's own count)
#   rss MB     VmRSS at the end of that window; hwm MB its peak (VmHWM)
#   passes/s   bench/loop_rate over 5 s: the show loop without the title's picture under it (so a
#              denser frame than the show's) and without sound, same display path
#   loop cpu % CPU of all loop_rate's threads over 4 s of that run, so the pass rate and the CPU
#              come from the same seconds
set -euo pipefail
export LC_ALL=C

screen=800x600
if [ "${1:-}" = --screen ]; then
  screen=$2
  shift 2
fi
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
start_xvfb "$screen" >/dev/null

# The title's text on the screen: its rectangle in the frame (330, 292, 104 × 16, about 400 yellow
# pixels) where the program lays the frame out, the largest 4:3 area centred on the screen.
read -r title_x title_y title_w title_h title_min < <(awk -v s="$screen" 'BEGIN {
  split(s, d, "x"); w = d[1]; h = d[2]
  if (w * 600 > h * 800) { aw = int(h * 800 / 600); ah = h } else { aw = w; ah = int(w * 600 / 800) }
  ax = int((w - aw) / 2); ay = int((h - ah) / 2)
  printf "%d %d %d %d %d\n", ax + int(330 * aw / 800), ay + int(292 * ah / 600), int(104 * aw / 800) + 1,
    int(16 * ah / 600) + 1, int(340 * aw * ah / 480000) }')

title_on_screen() {
  shoot || return 1
  (($(count "$title_x" "$title_y" "$title_w" "$title_h" FFFF00) > title_min))
}

ticks_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
cpu_ticks() { ticks_of "$show_pid"; }
main_thread_switches() { awk '$1 == "voluntary_ctxt_switches:" {print $2}' "/proc/$show_pid/task/$show_pid/status"; }
percent() { awk -v t="$1" -v hz="$TICKS" -v s="$2" 'BEGIN {printf "%.1f", 100 * t / hz / s}'; }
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
  local before after x_before x_after switches_before switches_after
  before=$(cpu_ticks)
  x_before=$(ticks_of "$xvfb_pid")
  switches_before=$(main_thread_switches)
  sleep "$CPU_WINDOW"
  after=$(cpu_ticks)
  x_after=$(ticks_of "$xvfb_pid")
  switches_after=$(main_thread_switches)
  local cpu x_cpu show_rate rss hwm
  cpu=$(percent $((after - before)) "$CPU_WINDOW")
  x_cpu=$(percent $((x_after - x_before)) "$CPU_WINDOW")
  show_rate=$(((switches_after - switches_before) / CPU_WINDOW))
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
  loop_cpu=$(percent $((after - before)) $((LOOP_SECONDS - 1)))
  echo "$title $cpu $rss $hwm $passes $loop_cpu $x_cpu $show_rate" >>"$work/$label"
  printf '%-8s run %d: title %5d ms  cpu %5.1f %%  X %5.1f %%  show %4d/s  rss %6.1f MB  hwm %6.1f MB  loop %6s passes/s at %5.1f %%\n' \
    "$label" "$3" "$title" "$cpu" "$x_cpu" "$show_rate" "$rss" "$hwm" "$passes" "$loop_cpu"
}

for ((run = 1; run <= runs; ++run)); do
  for i in "${!labels[@]}"; do measure "${labels[$i]}" "${dirs[$i]}" "$run"; done
done

column_median() { cut -d' ' -f"$2" "$work/$1" | median; }
echo "medians of $runs runs on a $screen screen:"
for label in "${labels[@]}"; do
  printf '%-8s title %s ms  cpu %s %%  X %s %%  show %s/s  rss %s MB  hwm %s MB  loop %s passes/s at %s %%\n' "$label" \
    "$(column_median "$label" 1)" "$(column_median "$label" 2)" "$(column_median "$label" 7)" \
    "$(column_median "$label" 8)" "$(column_median "$label" 3)" "$(column_median "$label" 4)" \
    "$(column_median "$label" 5)" "$(column_median "$label" 6)"
done
