#!/usr/bin/env bash
# The fuzz scripts with a stand-in fuzzer: the replay runs every committed input once and names one that
# fails; a timed run that finds something fails and names the input it kept, and writes nothing into the
# committed folders; the timed runs are ctest tests only when asked for by label.
#   check-fuzz-runs.sh FUZZ_FOLDER BUILD WORK
set -euo pipefail
fuzz=$1
build=$2
work=$3
rm -rf "$work"
mkdir -p "$work/fuzz/corpus/decoder" "$work/fuzz/reproducers/decoder"
cp "$fuzz/replay.sh" "$fuzz/fuzz-test.sh" "$work/fuzz/"
# No seeds are made: the stand-in reads none.
printf '#!/bin/sh\nmkdir -p "$2" "$3"\n' >"$work/fuzz/make-seeds.sh"
chmod +x "$work/fuzz/make-seeds.sh"
# The stand-in fuzzer: given files, runs each as libFuzzer does and fails on one holding "bad"; given
# folders, "finds" an input when FIND is set, as libFuzzer keeps one under -artifact_prefix.
cat >"$work/fuzzer" <<'STUB'
#!/bin/sh
echo "$*" >>"$CALLS"
prefix=
for arg; do
    case $arg in
    -artifact_prefix=*) prefix=${arg#-artifact_prefix=} ;;
    -*) ;;
    *)
        [ -d "$arg" ] && continue
        echo "Running: $arg"
        grep -q bad "$arg" && { echo "==1==ERROR: deadly signal"; exit 1; }
        echo "Executed $arg in 1 ms"
        ;;
    esac
done
if [ -n "${FIND:-}" ]; then
    echo x >"${prefix}crash-0123abcd"
    echo "==1==ERROR: deadly signal"
    exit 1
fi
exit 0
STUB
chmod +x "$work/fuzzer"
export CALLS=$work/calls

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

echo a >"$work/fuzz/corpus/decoder/seed-a"
echo b >"$work/fuzz/corpus/decoder/seed-b"
echo c >"$work/fuzz/reproducers/decoder/crash-c"
out=$(sh "$work/fuzz/replay.sh" "$work/fuzzer" decoder "$work/replay" 2>&1) || fail "the replay of good inputs failed: $out"
[ "$out" = "replay: decoder ran its 3 inputs" ] || fail "replay said: $out"
grep -q -- '-runs=0 .*corpus/decoder/seed-a .*corpus/decoder/seed-b .*reproducers/decoder/crash-c$' "$CALLS" ||
    fail "the replay did not run every committed input once: $(cat "$CALLS")"

echo bad >"$work/fuzz/reproducers/decoder/crash-c"
status=0
out=$(sh "$work/fuzz/replay.sh" "$work/fuzzer" decoder "$work/replay" 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "the replay passed an input that fails"
grep -q "replay: decoder fails on $work/fuzz/reproducers/decoder/crash-c" <<<"$out" || fail "the failing input is not named: $out"

rm -rf "$work/fuzz/corpus/decoder" "$work/fuzz/reproducers/decoder"
status=0
out=$(sh "$work/fuzz/replay.sh" "$work/fuzzer" decoder "$work/replay" 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "a replay without inputs passed: $out"

mkdir -p "$work/fuzz/corpus/decoder"
echo a >"$work/fuzz/corpus/decoder/seed-a"
: >"$CALLS"
out=$(sh "$work/fuzz/fuzz-test.sh" ish "$work/fuzzer" decoder 5 "$work/timed" 2>&1) || fail "a timed run without a find failed: $out"
grep -q -- "-max_total_time=5 .* $work/timed/decoder $work/fuzz/corpus/decoder\$" "$CALLS" ||
    fail "the timed run does not fuzz into its own folder first, from the committed inputs: $(cat "$CALLS")"
status=0
out=$(FIND=1 sh "$work/fuzz/fuzz-test.sh" ish "$work/fuzzer" decoder 5 "$work/timed" 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "a timed run with a find passed"
grep -q "fuzz-test: a new find: $work/timed/found/crash-0123abcd" <<<"$out" || fail "the find is not named: $out"
[ -f "$work/timed/found/crash-0123abcd" ] || fail "the find was not kept"
grep -q "cp '$work/timed/found/crash-0123abcd' '$work/fuzz/reproducers/decoder/'" <<<"$out" ||
    fail "no way to keep it is given: $out"
[ "$(ls "$work/fuzz/corpus/decoder")" = seed-a ] || fail "the timed run wrote into the committed inputs"

# The build's own tests: the replays in a plain run, the timed runs only under their label.
if [ -n "$build" ]; then
    plain=$(ctest --test-dir "$build" -N)
    grep -q 'ishlib_fuzz_decoder_corpus$' <<<"$plain" || fail "ctest does not replay the corpus"
    ! grep -q 'ishlib_fuzz_decoder$' <<<"$plain" || fail "a plain ctest fuzzes for a fixed time"
    ! grep -q 'ishlib_fuzz_decoder$' <<<"$(ctest --test-dir "$build" -N -LE fuzz)" || fail "ctest -LE fuzz fuzzes"
    labelled=$(ctest --test-dir "$build" -N -L fuzz)
    grep -q 'ishlib_fuzz_decoder$' <<<"$labelled" && grep -q 'ishlib_fuzz_commandline$' <<<"$labelled" ||
        fail "ctest -L fuzz does not fuzz: $labelled"
    ! grep -q '_corpus$' <<<"$labelled" || fail "ctest -L fuzz replays again: $labelled"
fi
echo "the fuzz scripts replay, fuzz and name what fails"
