#!/bin/sh
# Makes docs/screenshots/*.png: the main window in both modes, the restore-file panel, the list
# window and the version box, on a virtual X screen with the Japanese font.
#   scripts/screenshots.sh [BUILD_FOLDER]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=$here/docs/screenshots
display=:${SCREENSHOT_DISPLAY:-87}

cmake --build "$build" --target make_screenshots ish ish32 >/dev/null
mkdir -p "$out"
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

# A small ish file to restore from, made by our own command.
mkdir -p "$work/files"
printf 'Fumibako screenshot fixture\n' >"$work/files/readme.txt"
head -c 3000 /dev/zero | tr '\0' 'a' >"$work/files/letter.doc"
head -c 2000 /dev/zero | tr '\0' 'b' >"$work/files/photo.bmp"
ish_file=$work/sample.ish
for name in readme.txt letter.doc photo.bmp; do
    (cd "$work/files" && "$build/bin/ish" "$name" /n /m /s7 /YA "$ish_file" >/dev/null)
done

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"
# The folder chooser opens at the current folder.
cd "$work"
DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime LC_ALL=C.UTF-8 \
    "$build/bin/make_screenshots" "$out" "$(basename "$ish_file")"
