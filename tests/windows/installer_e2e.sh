#!/usr/bin/env bash
# The Windows installer's round trip under wine, as a new user meets it: a silent install, the
# installed files, the Start-menu shortcut and the entry in the list of installed programs; the
# show started from the shortcut, which must find its samples in the install folder (no error box,
# launch sounds in the recording); then a silent uninstall, which must leave no file behind.
#
# Usage: installer_e2e.sh SETUP_EXE XWD_COUNT
# The 64-bit NSIS stub may exit 0 without installing anything where it cannot run, so the test
# checks the files, not the installer's exit code. Exits 77 (skipped) when a tool is missing.
set -euo pipefail
export LC_ALL=C

setup=$(realpath "$1")
xwd_count=$(realpath "$2")

for tool in Xvfb xdotool xwd wine wineboot wineserver pulseaudio pactl parec python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -f "$setup" ] || { echo "FAILED: $setup is missing: build it with the package target (./run-tests.sh does)"; exit 1; }

work=$(mktemp -d)
. "$(dirname "$0")/../e2e/e2e_common.sh"
. "$(dirname "$0")/wine_session.sh"
. "$(dirname "$0")/recording.sh"
failure_shot=installer-failure.png
on_cleanup stop_recording
on_cleanup stop_wine_prefix
on_cleanup stop_pulse_sink

APP="Korvalen 2009"
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvalen2009'
INSTALLED=(fireworks.exe 0a.wav 0b.wav 0c.wav 0d.wav 0e.wav LICENSE.txt uninstall.exe)

step "X server, sound server, wine prefix"
start_xvfb
start_pulse_sink "$work/pulse" || fail "no PulseAudio server"
start_wine_prefix "$work/prefix" || fail "wineboot failed: $(tail -n 3 "$work/prefix.boot.log")"
program_dir="$WINEPREFIX/drive_c/Program Files/$APP"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$APP.lnk"

step "silent install"
wine "$setup" /S >"$work/setup.log" 2>&1 || true
wineserver -w
for file in "${INSTALLED[@]}"; do
  [ -f "$program_dir/$file" ] || fail "not installed: Program Files/$APP/$file"
done
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
wine reg query "$UNINSTALL_KEY" /v DisplayName >"$work/reg.txt" 2>&1 || fail "no entry in the installed programs"
grep -q "$APP" "$work/reg.txt" || fail "the installed programs entry does not name $APP: $(cat "$work/reg.txt")"
wine reg query "$UNINSTALL_KEY" /v UninstallString >/dev/null 2>&1 || fail "the installed programs entry has no uninstaller"
echo "installed: ${INSTALLED[*]}, the shortcut and the installed programs entry"

step "the show from the Start-menu shortcut, with its samples"
start_recording
# start.exe opens the shortcut as Explorer does, in the shortcut's working folder. It does not wait
# for a program started from a shortcut: the show's end is its window going away.
(exec wine start "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$APP.lnk") \
  >"$work/show.out" 2>"$work/show.err" &
show_pid=$!
wait_until "the window \"$TITLE\"" window_exists "$TITLE"
window=$(window_named "$TITLE")
wait_until "the title screen" title_shown 5000
press "$window" space
show_started_ms=$(now_ms)
# A sample not found would hold the show at the error box before the banner rises.
wait_until "the greeting banner" sky_lit 5000
window_gone Sonobox || fail "an error box: the show did not find its samples"
wait_until "bursts, 9 s into the show" bursts_shown
wait_until "launch sounds in the recording" launch_heard
press "$window" Escape
wait_until "the closing text" closing_text_shown
wait_until "the screen covered in outlines" screen_all_outline
wait_until "the show's window to close" window_gone "$TITLE"
stop_recording

step "silent uninstall"
wine "$program_dir/uninstall.exe" /S >"$work/uninstall.log" 2>&1 || true
# The uninstaller runs on from a copy of itself in the temporary folder; wait for every process.
wineserver -w
left=$(find "$program_dir" "$shortcut" 2>/dev/null || true)
[ -z "$left" ] || fail "left behind after the uninstall: $left"
if wine reg query "$UNINSTALL_KEY" >/dev/null 2>&1; then fail "the installed programs entry is still there"; fi

echo "the installer's round trip passed"
