#!/usr/bin/env bash
# The Debian package as a user meets it: installed with apt-get, its desktop entry and metainfo
# valid, the show started through the entry's command from an empty directory (all five sounds
# found, the title, a show with sound, Esc), and removed again without a file left behind.
#
# Usage: package_e2e.sh DEB FIREWORKS XWD_COUNT
#   DEB        the package, built by the `package` target
#   FIREWORKS  the program it was built from; the package must be newer
#   XWD_COUNT  counts the pixels of a kind in a rectangle of an xwd screenshot
# Exits 77 (skipped) when not run as root or when a tool is missing. Installs and removes the
# package on this machine.
set -euo pipefail
export LC_ALL=C

deb=$(realpath "$1")
fireworks=$(realpath "$2")
xwd_count=$(realpath "$3")
package=korvalen2009

[ "$(id -u)" -eq 0 ] || { echo "skipped: installing a package needs root"; exit 77; }
for tool in apt-get dpkg lintian man Xvfb xdotool xwd xprop identify desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
. "$(dirname "$0")/e2e_common.sh"

[ -f "$deb" ] || fail "$deb is missing: build the package target first"
[ "$deb" -nt "$fireworks" ] || fail "$deb is older than the program: build the package target again"

# Waits for a dpkg lock another apt-get may hold, instead of failing at once.
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  fail "apt-get $*"
}; }

installed() { dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; }
known() { dpkg-query -W "$package" >/dev/null 2>&1; }

installed_here=""
purge_if_installed() { [ -z "$installed_here" ] || ! known || apt-get purge -y -qq "$package" >/dev/null 2>&1; }
on_cleanup purge_if_installed

step "lintian: no errors, no warnings"
lintian_status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
((lintian_status == 0)) || fail "lintian found errors or warnings"

step "a package left by an earlier run is purged"
if known; then
  apt_get purge "$package"
  echo "purged a leftover $package"
fi

step "apt-get install $deb"
installed_here=yes
apt_get install --no-install-recommends "$deb"
installed || fail "$package is not installed after apt-get install"
dpkg -L "$package" >"$work/files"
echo "$(wc -l <"$work/files") paths installed"

step "the installed files"
# The documents are checked in the package itself: minimal systems may tell dpkg to skip
# /usr/share/man and /usr/share/doc when installing.
dpkg-deb -x "$deb" "$work/deb"
desktop=/usr/share/applications/$package.desktop
metainfo=$(grep '^/usr/share/metainfo/.*\.metainfo\.xml$' "$work/files") || fail "no metainfo installed"
programs=(/usr/games/$package /usr/share/games/$package/0{a,b,c,d,e}.wav "$desktop" "$metainfo")
documents=(/usr/share/man/man6/$package.6.gz /usr/share/doc/$package/copyright /usr/share/doc/$package/changelog.gz)
for file in "${programs[@]}" "${documents[@]}"; do
  [ -s "$work/deb$file" ] || fail "$file is not in the package"
done
for file in "${programs[@]}"; do
  [ -s "$file" ] || fail "$file is not installed"
done
[ -x /usr/games/$package ] || fail "/usr/games/$package is not executable"
for size in 48 128 256; do
  icon=/usr/share/icons/hicolor/${size}x${size}/apps/$package.png
  [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] || fail "$icon is not a ${size}-pixel PNG"
  # A picture, not a blank tile: a few per cent of the pixels are well above the night sky.
  lit=$(convert "$icon" -alpha off -colorspace gray -threshold 10% -format '%[fx:mean*w*h]' info:)
  ((${lit%.*} > size * size / 50)) || fail "$icon shows nothing ($lit lit pixels)"
done
man_page=$work/deb/usr/share/man/man6/$package.6.gz
zcat "$man_page" | grep -q "^\.TH KORVALEN2009 6 " || fail "the man page has no section-6 header"
man_warnings=$(MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "the man page does not format cleanly: $man_warnings"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  "$work/deb/usr/share/doc/$package/copyright" || fail "the copyright file is not machine-readable"

step "desktop-file-validate and appstreamcli validate"
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
grep -qx "Icon=$package" "$desktop" || fail "the desktop entry names another icon"

step "the show started through the desktop entry's command, from an empty directory"
# The entry's command: the one argument, without the quotes the entry may put around it.
command=$(sed -n 's/^Exec=//p' "$desktop")
command=${command#\"}
command=${command%\"}
[ -x "$command" ] || fail "the desktop entry's command $command is not an installed program"
start_xvfb
run_dir=$(mktemp -d "$work/run.XXXX")
audio=$work/audio.raw
(cd "$run_dir" && exec env -u SDL_VIDEO_X11_WMCLASS SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk \
  SDL_DISKAUDIOFILE="$audio" "$command") >"$work/show.out" 2>"$work/show.err" &
show_pid=$!
wait_until "the window \"$TITLE\"" window_exists "$TITLE"
window=$(window_named "$TITLE")
wait_until "the title screen" title_shown 5000
# Read whole: grep -q would stop reading the long icon dump, and xprop's broken pipe fail the check.
class=$(xprop -id "$window" WM_CLASS)
[[ $class == *"\"$package\""* ]] || fail "the window's class is not $package: $class"
icon=$(xprop -id "$window" _NET_WM_ICON)
[[ $icon == *"Icon (128 x 128)"* ]] || fail "the window has no 128-pixel icon"
press "$window" space

# The samples are loaded before the show's first frame; a missing one stops the program in its
# error box before the banner rises.
banner_or_box() { window_exists Sonobox || sky_lit 5000; }
wait_until "the greeting banner" banner_or_box
window_gone Sonobox || fail "an error box appeared: a sample was not found"

# Silence on SDL's disk driver is zero bytes; the first launches come some 6.5 s into the show.
audio_heard() { [ -s "$audio" ] && [ -n "$(tr -d '\0' <"$audio" | head -c 1)" ]; }
wait_until "sound in $audio" audio_heard
size_before=$(stat -c %s "$audio")
sleep 1
size_after=$(stat -c %s "$audio")
((size_after > size_before)) || fail "the audio file stopped growing at $size_before bytes"
window_gone Sonobox || fail "an error box appeared during the show"
show_running || fail "the program ended by itself"
press "$window" Escape
wait_until "the closing text" closing_text_shown
expect_exit 0

step "the command passes the program's exit code on: 1 without a display"
# A session without a display still has its runtime directory; without one, libwayland complains.
runtime_dir=$(mktemp -d "$work/runtime.XXXX")
code=0
(cd "$run_dir" && timeout "$TIMEOUT" env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
  XDG_RUNTIME_DIR="$runtime_dir" "$command") >"$work/show.out" 2>"$work/show.err" || code=$?
[ "$code" -eq 1 ] || fail "exit code $code without a display, expected 1"

step "apt-get remove, then purge: no file of the package left"
# A directory may stay only while another package owns it or it holds other files.
nothing_left() {
  local path
  while IFS= read -r path; do
    [ -e "$path" ] || continue
    [ -d "$path" ] || fail "$path is left after $1"
    [ -n "$(ls -A "$path")" ] || dpkg -S "$path" >/dev/null 2>&1 || fail "the empty directory $path is left after $1"
  done <"$work/files"
}
apt_get remove "$package"
nothing_left "apt-get remove"
# Without configuration files nothing is left to purge, and dpkg has forgotten the package already.
if known; then apt_get purge "$package"; fi
installed_here=""
! known || fail "dpkg still knows $package after the purge"
nothing_left "apt-get purge"

echo "all package checks passed"
