#!/usr/bin/env bash
# The package build used Unix Makefiles, with the tests and without; this builds with Ninja without
# the tests, in parallel, installs, and checks that the same files are installed as the package
# holds (less the two documents that debhelper adds).
#   check-generators.sh SOURCE WORK PACKAGE_WORK
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
src=$1
work=$2
package_deb "$3"

rm -rf "$work"
mkdir -p "$work"
start=$(date +%s)
cmake -S "$src" -B "$work/build" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configuring with Ninja and BUILD_TESTING=OFF"; }
grep -q '^BUILD_TESTING:BOOL=OFF$' "$work/build/CMakeCache.txt" || fail "BUILD_TESTING is not off"
cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 || { tail -n 50 "$work/build.log"; fail "building with Ninja"; }
DESTDIR="$work/root" cmake --install "$work/build" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "installing"; }
echo "Ninja without the tests: configured, built and installed in $(($(date +%s) - start)) s"

installed=$(cd "$work/root" && find . ! -type d | sort)
packaged=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' |
    grep -v -e '^\./usr/share/doc/fumibako/copyright$' -e '^\./usr/share/doc/fumibako/changelog\.gz$' | sort)
[ "$installed" = "$packaged" ] || fail "Ninja installs other files than the package holds:
$(diff <(echo "$installed") <(echo "$packaged"))"
echo "the same $(wc -l <<<"$installed") files as the package"

# The trees are large; the logs stay.
rm -rf "$work/build" "$work/root"
