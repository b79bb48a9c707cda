#!/usr/bin/env bash
# Builds a copy of the project inside a parent project (add_subdirectory) with its tests and fuzz
# targets on, runs a few of its tests from the parent's build, and checks that the fuzz sub-build
# runs again only when a codec source changes.
#   check-subproject.sh SOURCE WORK
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
src=$1
work=$2

rm -rf "$work"
copy_tree "$src" "$work/parent/fumibako"
cat >"$work/parent/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(Parent LANGUAGES C CXX)
enable_testing()
add_subdirectory(fumibako)
EOF
fuzz=OFF
command -v clang++ >/dev/null && fuzz=ON
start=$(date +%s)
cmake -S "$work/parent" -B "$work/build" -G Ninja -DFUMIBAKO_FUZZ=$fuzz -DFUMIBAKO_REBUILD_CHECKS=OFF \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configuring inside a parent project"; }
cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 || { tail -n 50 "$work/build.log"; fail "building inside a parent project"; }
echo "inside a parent project (fuzz targets $fuzz): configured and built in $(($(date +%s) - start)) s"

# Tests that use the project's own folders: the codec and its command, the installed tree, the
# manual page, the fuzz script (briefly; the full runs belong to the project's own build).
tests='^(ishlib_cli|ishlib_roundtrip|desktop_install|mime_database|man_page_ish|tst_mimetypes)$'
ctest --test-dir "$work/build" -R "$tests" --output-on-failure >"$work/ctest.log" 2>&1 || { cat "$work/ctest.log"; fail "the tests fail inside a parent project"; }
grep -E '^100% tests passed, 0 tests failed out of 6$' "$work/ctest.log" || { cat "$work/ctest.log"; fail "not the six tests"; }

if [ "$fuzz" = ON ]; then
    fuzz_test=$(ctest --test-dir "$work/build" -L fuzz -R '^ishlib_fuzz_commandline$' --show-only=json-v1)
    grep -qF "\"$work/parent/fumibako/ishlib/fuzz/fuzz-test.sh\"" <<<"$fuzz_test" || fail "the fuzz test runs another folder's script: $fuzz_test"
    again=$(cmake --build "$work/build" -- -n -d explain 2>&1)
    grep -q 'no work to do' <<<"$again" || fail "a second build does work again:
$again"
    touch "$work/parent/fumibako/ishlib/src/decoder.cpp"
    again=$(cmake --build "$work/build" --target ish_fuzz_build -- -n 2>&1)
    grep -q 'Performing build step for .ish_fuzz_build.' <<<"$again" || fail "a changed codec source does not rebuild the fuzz targets:
$again"
    echo "the fuzz sub-build runs only when a codec source changes"
fi

# The trees are large; the logs stay.
rm -rf "$work/parent" "$work/build"
