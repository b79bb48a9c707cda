#!/bin/sh
# One fuzz target over its committed inputs, each once and nothing new: the seeds in corpus/TARGET and
# every input that ever failed, kept in reproducers/TARGET. A crash, leak, hang or failed check in any
# of them fails the run and names the input.
#   replay.sh FUZZER TARGET WORK   (TARGET: decoder or commandline)
set -eu
fuzzer=$1
target=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/tmp"
set --
for dir in "$here/corpus/$target" "$here/reproducers/$target"; do
    [ -d "$dir" ] || continue
    for input in "$dir"/*; do
        [ -f "$input" ] && set -- "$@" "$input"
    done
done
[ $# -gt 0 ] || { echo "replay: no inputs in $here/corpus/$target" >&2; exit 1; }
# Given files, not folders, libFuzzer runs each one as it is, whatever its length, and writes nothing.
status=0
TMPDIR="$work/tmp" ASAN_OPTIONS=detect_leaks=1 "$fuzzer" -runs=0 -seed=1 -timeout=10 -artifact_prefix="$work/" "$@" \
    >"$work/log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$work/log"
    failed=$(sed -n 's/^Running: //p' "$work/log" | tail -n 1)
    echo "replay: $target fails on ${failed:-an input it did not name} (exit status $status)" >&2
    exit 1
fi
ran=$(grep -c '^Executed ' "$work/log" || true)
if [ "$ran" -ne $# ]; then
    cat "$work/log"
    echo "replay: $target ran $ran of its $# inputs" >&2
    exit 1
fi
echo "replay: $target ran its $# inputs"
