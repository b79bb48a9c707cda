#!/bin/sh
# Makes docs/screenshots/*.png: the main window in both modes, the restore-file panel, the list
# window and the version box, on a virtual X screen with the Japanese font, once at each scale of
# SCALES (default "1 2"; at 2 the files are named *@2x.png).
#   scripts/screenshots.sh [BUILD_FOLDER]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=$here/docs/screenshots
scales=${SCALES:-1 2}

cmake --build "$build" --target make_screenshots ish ish32 >/dev/null
mkdir -p "$out"
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

# A small ish file to restore from, made by our own command.
mkdir -p "$work/files"
printf 'Fumibako screenshot fixture\n' >"$work/files/readme.txt"
head -c 3000 /dev/zero | tr '\0' 'a' >"$work/files/letter.doc"
head -c 2000 /dev/zero | tr '\0' 'b' >"$work/files/photo.bmp"
ish_file=$work/sample.ish
for name in readme.txt letter.doc photo.bmp; do
    (cd "$work/files" && "$build/bin/ish" "$name" /n /m /s7 /YA "$ish_file" >/dev/null)
done
mkdir -p "$work/runtime"
chmod 700 "$work/runtime"

for scale in $scales; do
    # The screen holds as many of Qt's scaled pixels at every scale, so the windows sit alike.
    width=$(awk "BEGIN { print int(1024 * $scale) }")
    height=$(awk "BEGIN { print int(768 * $scale) }")
    # Xvfb picks a free display and writes its number once it takes connections.
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    while [ ! -s "$work/display" ]; do
        kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
        sleep 0.1
    done
    display=:$(cat "$work/display")
    # The folder chooser opens at the current folder.
    (cd "$work" && DISPLAY=$display QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale XDG_RUNTIME_DIR=$work/runtime \
        LC_ALL=C.UTF-8 "$build/bin/make_screenshots" "$out" "$(basename "$ish_file")")
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null || true
    xvfb=
done
