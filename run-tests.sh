#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs the tests.
set -euo pipefail
cd "$(dirname "$0")"
# The end-to-end test runs the program on its own X server (xfonts-base: the fonts of SDL's message box);
# zlib reads back the icon tool's PNG files.
tools/install-deps.sh xvfb xdotool x11-apps xfonts-base imagemagick zlib1g-dev
# The Debian package and its end-to-end test: the build (dpkg-shlibdeps of dpkg-dev), the
# checks (lintian, man-db, the validators of desktop-file-utils and appstream) and the window's
# properties (xprop of x11-utils).
tools/install-deps.sh dpkg-dev lintian man-db desktop-file-utils appstream x11-utils
# The browser build (Debian's emscripten; node runs it), and its tests: headless chromium driven by
# playwright-core from npm, Firefox ESR over WebDriver BiDi (puppeteer-core from npm), WebKitGTK
# through its WebDriver on Xvfb (with the Mesa drivers WebKit recommends), sound into a private
# PulseAudio server's null sink.
web_packages=(emscripten node-acorn nodejs python3 chromium firefox-esr webkit2gtk-driver libgl1-mesa-dri pulseaudio)
command -v npm >/dev/null || web_packages+=(npm)
tools/install-deps.sh "${web_packages[@]}"
# The Windows build: MinGW-w64 with posix threads (GoogleTest's sources come with libgtest-dev),
# wine to run it, makensis for its installer, and PulseAudio for a sound device under wine.
tools/install-deps.sh g++-mingw-w64-x86-64-posix wine wine64 nsis pulseaudio pulseaudio-utils
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
cmake --build --preset release --target package
cmake --preset web >/dev/null
cmake --build --preset web -j"$(nproc)"
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)"
cmake --build --preset windows --target package
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
ctest --preset release -j"$(nproc)"
# The same tests on the sanitizer build (address, undefined behaviour, leaks).
cmake --preset debug >/dev/null
cmake --build --preset debug -j"$(nproc)"
ctest --preset debug -j"$(nproc)"
