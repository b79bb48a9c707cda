#!/bin/sh
# One fuzz target as one test: fresh seeds, then SECONDS of fuzzing; a crash, leak or hang fails it.
#   fuzz-test.sh ISH FUZZER CORPUS SECONDS WORK   (CORPUS: decoder or commandline)
set -eu
ish=$1
fuzzer=$2
corpus=$3
seconds=$4
work=$5
rm -rf "$work"
mkdir -p "$work/tmp"
"$(dirname "$0")/make-seeds.sh" "$ish" "$work/decoder" "$work/commandline"
TMPDIR="$work/tmp" ASAN_OPTIONS=detect_leaks=1 "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/$corpus"
