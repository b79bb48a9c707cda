#!/usr/bin/env bash
# scripts/format on a small tree without git: --check names an unformatted file and fails, changing
# nothing; without it the file is formatted in place, after which --check passes.
#   check-format.sh PROJECT WORK
set -euo pipefail
project=$1
work=$2
rm -rf "$work"
mkdir -p "$work/scripts" "$work/src" "$work/build/src"
cp "$project/scripts/format" "$work/scripts/"
cp "$project/.clang-format" "$work/"
printf 'int f( int a ){return a;}\n' >"$work/src/bad.cpp"
printf 'int g(int a)\n{\n    return a;\n}\n' >"$work/src/good.h"
# Build folders are not the project's sources.
printf 'int h( ){}\n' >"$work/build/src/made.cpp"
cp "$work/src/bad.cpp" "$work/bad.before"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

status=0
out=$("$work/scripts/format" --check 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "--check on an unformatted file ended with $status: $out"
grep -q 'src/bad.cpp' <<<"$out" || fail "--check does not name the file: $out"
! grep -q 'good.h\|made.cpp' <<<"$out" || fail "--check names a file it should not: $out"
cmp -s "$work/src/bad.cpp" "$work/bad.before" || fail "--check changed the file"

"$work/scripts/format" || fail "formatting in place failed"
! cmp -s "$work/src/bad.cpp" "$work/bad.before" || fail "the file was not formatted"
out=$("$work/scripts/format" --check 2>&1) || fail "--check after formatting: $out"
grep -q '2 files formatted' <<<"$out" || fail "--check looked at other files: $out"
[ "$(cat "$work/build/src/made.cpp")" = 'int h( ){}' ] || fail "a build folder's file was formatted"
echo "scripts/format checks and formats"
