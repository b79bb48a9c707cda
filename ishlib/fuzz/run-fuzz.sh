#!/bin/sh
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, makes their seed
# corpora with the ish command (ish text also wrapped, joined, in UTF-16 and in short lines), and fuzzes
# each for SECONDS (default 120).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-/tmp/ish-fuzz-build}
seconds=${1:-120}
CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$build" -G Ninja -DISH_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8 --target ish ish_fuzz_decoder ish_fuzz_commandline
"$here/fuzz/make-seeds.sh" "$build/ish" "$build/corpus/decoder" "$build/corpus/commandline"
# The decoder target restores into a folder of its own under TMPDIR.
mkdir -p "$build/tmp"
for target in decoder commandline; do
    TMPDIR="$build/tmp" ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/ish_fuzz_$target" -max_total_time="$seconds" \
        -max_len=65536 -timeout=10 -print_final_stats=1 "$build/corpus/$target"
done
