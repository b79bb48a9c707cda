#!/usr/bin/env bash
# Builds the Debian package a second time from the same files, in another folder and without the
# tests (nocheck: configured with BUILD_TESTING=OFF), and checks that every .deb is byte for byte the
# one the first build made: the build is reproducible, and the tests leave no trace in what ships.
#   check-reproducible.sh SOURCE WORK FIRST_WORK
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
src=$1
work=$2
first=$3

rm -rf "$work"
# A longer path than the first build's, so that no path of the build can hide in the files.
tree=$work/another/folder/fumibako
copy_tree "$src" "$tree"
start=$(date +%s)
if ! (cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b -Pnocheck) \
    >"$work/build.log" 2>&1; then
    tail -n 100 "$work/build.log"
    fail "dpkg-buildpackage -b -Pnocheck (the whole log: $work/build.log)"
fi
echo "dpkg-buildpackage without the tests: $(($(date +%s) - start)) s"
grep -q '^BUILD_TESTING:BOOL=OFF$' "$tree"/obj-*/CMakeCache.txt || fail "the nocheck build was configured with its tests"
grep -q 'dh_auto_test' "$work/build.log" && ! grep -Eq '^[0-9]+% tests passed' "$work/build.log" ||
    fail "the nocheck build ran tests"

cd "$work/another/folder"
debs=(*.deb)
[ ${#debs[@]} -ge 1 ] || fail "the second build made no .deb"
[ "$(cd "$first" && ls ./*.deb | sort)" = "$(ls ./*.deb | sort)" ] || fail "the builds made different packages: $(ls "$first"/*.deb) and ${debs[*]}"
differ=()
for deb in "${debs[@]}"; do
    if cmp -s "$deb" "$first/$deb"; then
        echo "$deb: the same ($(sha256sum <"$deb" | cut -c1-16)…, $(stat -c %s "$deb") bytes)"
    else
        differ+=("$deb")
        # What differs, file by file, for whoever mends it.
        for side in one two; do
            mkdir -p "$work/diff/$side/$deb"
        done
        dpkg-deb --raw-extract "$first/$deb" "$work/diff/one/$deb"
        dpkg-deb --raw-extract "$deb" "$work/diff/two/$deb"
        diff -r "$work/diff/one/$deb" "$work/diff/two/$deb" || true
        diff <(dpkg-deb --contents "$first/$deb") <(dpkg-deb --contents "$deb") || true
    fi
done
[ ${#differ[@]} -eq 0 ] || fail "not reproducible: ${differ[*]}"

# The tree is large; the logs stay.
cd "$work"
rm -rf "$work/another" "$work/diff"
