#!/bin/sh
# Builds the fuzz target with clang, AddressSanitizer and UndefinedBehaviorSanitizer, makes a seed corpus
# with the ish command (also wrapped, joined, in UTF-16 and in short lines), and fuzzes for SECONDS
# (default 120).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-/tmp/ish-fuzz-build}
seconds=${1:-120}
CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build" -G Ninja -DISH_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8 --target ish ish_fuzz_decoder
corpus="$build/corpus"
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 5000 /dev/urandom > "$work/seed.bin"
for code in /s7 /s8 /ss /sn; do
    rm -f "$work/seed.ish"
    "$build/ish" "$work/seed.bin" "/f=$work" /e /u "$code" /t3
    cp "$work/seed.ish" "$corpus/seed$(echo "$code" | tr -d /).ish"
    nkf -w "$work/seed.ish" > "$corpus/seed$(echo "$code" | tr -d /).utf8"
    nkf -j "$work/seed.ish" > "$corpus/seed$(echo "$code" | tr -d /).jis"
    fold -w 37 "$work/seed.ish" | sed -e 's/^/> /' > "$corpus/seed$(echo "$code" | tr -d /).wrapped"
    paste -d ' ' - - < "$work/seed.ish" > "$corpus/seed$(echo "$code" | tr -d /).joined"
    { printf '\377\376'; iconv -f CP932 -t UTF-16LE "$work/seed.ish"; } > "$corpus/seed$(echo "$code" | tr -d /).utf16"
done
rm -f "$work/seed.ish"
"$build/ish" "$work/seed.bin" "/f=$work" /n /u /s8 /w33
cp "$work/seed.ish" "$corpus/seed-short.ish"
ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/ish_fuzz_decoder" -max_total_time="$seconds" -max_len=65536 -timeout=10 "$corpus"
