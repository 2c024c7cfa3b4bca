# Shared machinery of the end-to-end scripts, sourced by them: a private Xvfb server, waiting with
# a time limit, screenshots and pixel counts, windows found by name, starting the program, and
# cleanup of what the script started. The sourcing script sets `xwd_count` and `work` (its scratch
# directory) first, and `fireworks` and `sample_dir` to start the program with start_show; it
# appends its own steps to cleanup through `on_cleanup`. Optional settings of the script:
#   show_stop_signal  what cleanup sends a program still running (TERM unless set)
#   show_env          extra environment settings for every start_show (set after sourcing)
#   failure_shot      file name (.png or .xwd) under E2E_SCREENSHOT_DIR for the last screenshot
#                     when a check fails

TIMEOUT=${TIMEOUT:-30}   # seconds for any one thing to appear; the machine may be busy
TITLE="Korvalen 2009"

xvfb_pid=""
show_pid=""
show_env=()
cleanup_steps=()
on_cleanup() { cleanup_steps+=("$1"); }

# Every step may fail (the program may have ended already) without stopping the others.
cleanup() {
  local step
  for step in "${cleanup_steps[@]}"; do "$step" || true; done
  [ -n "$show_pid" ] && kill -"${show_stop_signal:-TERM}" "$show_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

step() { echo "--- $*"; }

fail() {
  echo "FAILED: $*" >&2
  if [ -s "$work/show.err" ]; then
    echo "the program's stderr:" >&2
    cat "$work/show.err" >&2
  fi
  save_failure_shot || true
  exit 1
}

save_failure_shot() {
  local dir=${E2E_SCREENSHOT_DIR:-}
  [ -n "${failure_shot:-}" ] && [ -n "$dir" ] && [ -s "$work/shot.xwd" ] || return 0
  mkdir -p "$dir"
  case $failure_shot in
  *.png) convert "xwd:$work/shot.xwd" "png:$dir/$failure_shot" ;;
  *) cp "$work/shot.xwd" "$dir/$failure_shot" ;;
  esac && echo "last screenshot: $dir/$failure_shot" >&2
}

# Runs the command every 0.2 s until it succeeds; fails the test after TIMEOUT seconds.
wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + TIMEOUT))
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    sleep 0.2
  done
}

now_ms() {
  local micros=${EPOCHREALTIME/./}
  echo $((micros / 1000))
}

# Starts Xvfb with a screen of the given size (800x600 unless given) and exports DISPLAY; a server
# this script started before is stopped first.
# -displayfd makes Xvfb take the first display number that has no lock file and write it here.
# -noreset: by default the server resets whenever its last client leaves, and a program started
# during that reset finds no display.
start_xvfb() {   # [WIDTHxHEIGHT]
  [ -n "$xvfb_pid" ] && stop_xvfb
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${1:-800x600}x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  display_known() { grep -qs '^[0-9]' "$work/display"; }
  wait_until "Xvfb to choose a display" display_known
  export DISPLAY=":$(head -n1 "$work/display")"
  wait_until "Xvfb on $DISPLAY to accept connections" xdotool getdisplaygeometry >/dev/null
  echo "display $DISPLAY"
}

stop_xvfb() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

shoot() { xwd -root -silent >"$work/shot.xwd"; }

# Keeps the last screenshot as a PNG file under E2E_SCREENSHOT_DIR, when that is set.
save_shot() {
  local dir=${E2E_SCREENSHOT_DIR:-}
  [ -n "$dir" ] || return 0
  mkdir -p "$dir"
  convert "xwd:$work/shot.xwd" "png:$dir/$1"
}

# Pixels of a kind (RRGGBB, fire or lit; see xwd_count) in a rectangle of the last screenshot.
count() { "$xwd_count" "$work/shot.xwd" "$@" 2>/dev/null || echo 0; }

# xdotool's `search --name` cannot read a UTF-8 typed WM_NAME, which is how SDL names its message
# box, so the top-level windows are listed and their names read one by one.
window_named() {
  local window
  for window in $(xdotool search --maxdepth 1 --classname '' 2>/dev/null); do
    if [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$1" ]; then
      echo "$window"
      return 0
    fi
  done
  return 1
}

window_exists() { window_named "$1" >/dev/null; }
window_gone() { ! window_named "$1" >/dev/null; }

press() {   # window, key
  # Typed on the keyboard (XTEST), as a person types: the key goes to the window with the focus.
  timeout 5 xdotool windowfocus --sync "$1" key "$2" || fail "could not press $2"
}

# A scratch directory with the samples; the program loads them from its working directory.
new_run_dir() {
  local dir
  dir=$(mktemp -d "$work/run.XXXX") || return 1
  cp "$sample_dir"/0[a-e].wav "$dir/" || return 1
  echo "$dir"
}

# Starts the program in the given directory; further arguments are extra environment settings,
# after those of show_env. In a sanitizer build the leak check is on unless show_env turns it off,
# with LSAN_OPTIONS from the caller (the debug test preset names tools/lsan.supp), so a leak of the
# program's own turns its exit code into a failure.
start_show() {
  local dir=$1
  shift
  (cd "$dir" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    "${show_env[@]}" "$@" "$fireworks") \
    >"$work/show.out" 2>"$work/show.err" &
  show_pid=$!
}

# Starts the program and waits for its window; sets `window`.
start_and_find_window() {
  start_show "$@"
  wait_until "the window \"$TITLE\"" window_exists "$TITLE"
  window=$(window_named "$TITLE")
}

show_running() { kill -0 "$show_pid" 2>/dev/null; }
show_ended() { ! show_running; }

# Waits for the program to end and checks its exit code.
expect_exit() {
  wait_until "the program to end" show_ended
  local code=0
  wait "$show_pid" || code=$?
  show_pid=""
  [ "$code" -eq "$1" ] || fail "exit code $code, expected $1"
}

# The fire grows from nothing: some 5000 pixels after 1.5 s, 10000 after 3 s.
title_shown() {   # with at least this many pixels of fire
  shoot || return 1
  local text fire
  text=$(count 330 292 104 16 FFFF00)
  fire=$(count 0 519 800 80 fire)
  ((text > 340 && fire > $1))   # 378 glyph pixels
}

# Particles anywhere between the banner's rise and the fire band.
sky_lit() {   # at least this many pixels
  shoot || return 1
  (($(count 0 50 800 451 lit) > $1))
}

closing_text_shown() {
  shoot || return 1
  (($(count 330 292 152 16 FFFF00) > 230))   # of 258 glyph pixels
}

no_sound_line_shown() {
  shoot || return 1
  (($(count 0 0 800 16 FFFFFF) > 570))   # of 634 glyph pixels
}

bottom_line_shown() {
  shoot || return 1
  local greeting hint greeting_shadow hint_shadow
  greeting=$(count 10 584 281 16 FFFF00)
  hint=$(count 700 584 80 16 FFFF00)
  greeting_shadow=$(count 11 585 281 16 808080)
  hint_shadow=$(count 701 585 80 16 808080)
  # Of 933 and 261 glyph pixels, with 523 and 140 of their shadows not under the text.
  ((greeting > 840 && hint > 235 && greeting_shadow > 470 && hint_shadow > 125))
}

# The banner bursts into sparks after about 3 s; the launches follow from about 6.5 s, and by 9 s
# their bursts have more than doubled the lit pixels the banner's sparks leave.
bursts_shown() { (($(now_ms) >= show_started_ms + 9000)) && sky_lit 4000; }

screen_all_outline() {
  shoot || return 1
  (($(count 0 0 800 600 101010) > 800 * 600 * 99 / 100))
}

# Waits for the program's error box and answers it with Return; the program waits until then.
dismiss_error_box() {
  wait_until "the error box \"Sonobox\"" window_exists Sonobox
  press "$(window_named Sonobox)" Return
  wait_until "the error box to close" window_gone Sonobox
}

# ---- scenarios the native and the Windows program share; each starts in a fresh run folder ----

# Started with the given environment settings that leave it without sound: after the title's key,
# the box, then the message at the top left while the program waits for a key.
reach_no_sound_wait() {
  run_dir=$(new_run_dir)
  start_and_find_window "$run_dir" "$@"
  wait_until "the title screen" title_shown 1000
  press "$window" space
  dismiss_error_box
  wait_until "\"Error: no Sound available!\" at the top left" no_sound_line_shown
}

no_sound_then_key() {   # the environment settings that leave the program without sound
  reach_no_sound_wait "$@"
  show_running || fail "the program ended without waiting for a key"
  press "$window" q
  expect_exit 0
}

close_during_show() {
  run_dir=$(new_run_dir)
  start_and_find_window "$run_dir"
  wait_until "the title screen" title_shown 1000
  press "$window" space
  wait_until "the greeting banner" sky_lit 5000
  "$wm_close" "$window" || fail "could not send the close request"
  local closed_ms closing_took
  closed_ms=$(now_ms)
  expect_exit 0
  closing_took=$(($(now_ms) - closed_ms))
  ((closing_took < 5000)) || fail "the program took $closing_took ms to end after the close request"
}
