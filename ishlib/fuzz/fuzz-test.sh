#!/bin/sh
# One fuzz target as one test: SECONDS of fuzzing from fresh seeds and the committed inputs; a crash,
# leak or hang fails it and names the input that shows it, kept in WORK/found.
#   fuzz-test.sh ISH FUZZER CORPUS SECONDS WORK   (CORPUS: decoder or commandline)
set -eu
ish=$1
fuzzer=$2
corpus=$3
seconds=$4
work=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/tmp" "$work/found"
"$here/make-seeds.sh" "$ish" "$work/decoder" "$work/commandline"
# New inputs go into the first folder only: the committed ones stay as they are.
set -- "$work/$corpus"
for dir in "$here/corpus/$corpus" "$here/reproducers/$corpus"; do
    [ -d "$dir" ] && set -- "$@" "$dir"
done
status=0
TMPDIR="$work/tmp" ASAN_OPTIONS=detect_leaks=1 "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/found/" "$@" || status=$?
[ "$status" -eq 0 ] && exit 0
for input in "$work"/found/*; do
    [ -f "$input" ] || continue
    echo "fuzz-test: a new find: $input" >&2
    echo "fuzz-test: keep it as a reproducer (see $here/README.md):" \
        "mkdir -p '$here/reproducers/$corpus' && cp '$input' '$here/reproducers/$corpus/'" >&2
done
exit "$status"
