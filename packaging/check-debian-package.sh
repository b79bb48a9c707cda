#!/usr/bin/env bash
# Builds the Debian source package and the binary package from a clean copy of the project, as
# Debian builds it (dpkg-buildpackage, the distribution's flags, the tests in dh_auto_test), then
# checks the result: lintian --pedantic finds no error or warning, every compiler and linker line
# took the hardening flags, the package holds its files with the right modes, depends on what the
# window needs, runs no ldconfig, and its programs find their library.
#   check-debian-package.sh SOURCE WORK
# The packages stay in WORK for the checks that install and rebuild them.
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
src=$1
work=$2

rm -rf "$work"
copy_tree "$src" "$work/fumibako"
cd "$work"
version=$(dpkg-parsechangelog -l fumibako/debian/changelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
libdir=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)

dpkg-source --build fumibako >source.log 2>&1 || { cat source.log; fail "dpkg-source --build"; }
start=$(date +%s)
if ! (cd fumibako && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc -b) >build.log 2>&1; then
    tail -n 150 build.log
    fail "dpkg-buildpackage -us -uc -b (the whole log: $work/build.log)"
fi
echo "dpkg-buildpackage with the tests: $(($(date +%s) - start)) s"
deb=$work/fumibako_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $deb"
grep -q 'dh_auto_test' build.log || fail "the package build ran no dh_auto_test"
grep -E '^[0-9]+% tests passed' build.log || fail "dh_auto_test ran no tests"

# Every compile and link line, as the build log shows it, took dpkg-buildflags' flags. Every object
# built shows its compiler line; blhc would look for it just below the progress line, where a
# parallel make does not always print it, so the progress lines stay out of what blhc reads.
objects=$(grep -Ec '^\[ *[0-9]+%\] Building (C|CXX) object ' build.log || true)
compiles=$(grep -Ec '^(cd [^ ]+ && )?/usr/bin/c(c|\+\+) .* -c [^ ]+\.(c|cpp)$' build.log || true)
[ "$objects" -gt 0 ] && [ "$compiles" -ge "$objects" ] || fail "$objects objects built, $compiles compiler lines shown"
grep -Ev '^\[ *[0-9]+%\] Building (C|CXX) object ' build.log >build-lines.log
blhc --all --debian build-lines.log >blhc.log 2>&1 || { cat blhc.log; fail "blhc finds build lines without the distribution's flags"; }
echo "blhc: the distribution's flags on all $compiles compiler lines and every link"

echo "lintian --pedantic:"
lintian --pedantic --display-info --tag-display-limit 0 \
    "fumibako_${version}.dsc" "fumibako_${version}_${arch}.changes" >lintian.log 2>&1 || true
cat lintian.log
if grep -E '^[EW]: ' lintian.log; then
    fail "lintian reports errors or warnings"
fi
grep -q 'internal error\|^lintian: ' lintian.log && fail "lintian did not finish"

# Every file, no more and no less, with the mode it must have, owned by root.
dpkg-deb --contents "$deb" >contents.txt
found=$(awk '$1 !~ /^d/ { sub("^\\./", "", $6); print $6, $1, $2 }' contents.txt | sort)
expected="usr/bin/fumibako -rwxr-xr-x root/root
usr/bin/ish -rwxr-xr-x root/root
$libdir/fumibako/libish32.so -rw-r--r-- root/root
usr/share/applications/org.example.Fumibako.desktop -rw-r--r-- root/root
usr/share/doc/fumibako/changelog.gz -rw-r--r-- root/root
usr/share/doc/fumibako/copyright -rw-r--r-- root/root
usr/share/doc/fumibako/ish-format.md -rw-r--r-- root/root
usr/share/icons/hicolor/scalable/apps/org.example.Fumibako.svg -rw-r--r-- root/root
usr/share/man/man1/fumibako.1.gz -rw-r--r-- root/root
usr/share/man/man1/ish.1.gz -rw-r--r-- root/root
usr/share/metainfo/org.example.Fumibako.metainfo.xml -rw-r--r-- root/root
usr/share/mime/packages/org.example.Fumibako.xml -rw-r--r-- root/root"
[ "$found" = "$expected" ] || fail "the package holds
$found
instead of
$expected"
if awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' contents.txt | grep .; then
    fail "folders with a wrong mode or owner"
fi

# The window needs a Japanese font and Qt's Japanese texts; the libraries come from dpkg-shlibdeps.
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for want in 'fonts-ipafont-gothic | fonts-japanese-gothic | fonts-noto-cjk' 'qt6-translations-l10n' \
    'libc6 (>= ' 'libstdc++6 (>= ' 'libqt6core6 (>= ' 'libqt6gui6 (>= ' 'libqt6widgets6 (>= ' 'libqt6network6 (>= '; do
    case ", $depends" in
    *", $want"*) ;;
    *) fail "Depends lacks '$want'" ;;
    esac
done

# The private library is no shared library of the system's: no ldconfig, no trigger, no symbols file.
dpkg-deb --control "$deb" control
grep -rl ldconfig control && fail "the package's maintainer scripts or triggers call ldconfig"
[ ! -e control/shlibs ] && [ ! -e control/symbols ] || fail "the package declares its private library for others"

dpkg-deb --extract "$deb" root
for elf in usr/bin/fumibako usr/bin/ish $libdir/fumibako/libish32.so; do
    dynamic=$(readelf --dynamic "root/$elf")
    grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "$elf is not linked with -z now"
    headers=$(readelf --program-headers "root/$elf")
    grep -q GNU_RELRO <<<"$headers" || fail "$elf has no read-only relocations"
    symbols=$(readelf --dyn-syms --wide "root/$elf")
    fortified=$(grep -Eo ' __[a-z0-9_]+_chk@' <<<"$symbols" | grep -vc stack_chk || true)
    [ "$fortified" -gt 0 ] || fail "$elf calls no fortified function"
    case $elf in
    usr/bin/*) grep -Eq '\(FLAGS_1\).*PIE' <<<"$dynamic" || fail "$elf is not a position-independent executable" ;;
    esac
done
dynamic=$(readelf --dynamic root/usr/bin/fumibako)
grep -qF "(RUNPATH)            Library runpath: [\$ORIGIN/../${libdir#usr/}/fumibako]" <<<"$dynamic" ||
    fail "fumibako does not look for its library in /$libdir/fumibako"
packaged=$(root/usr/bin/ish --version | head -n 1)
[ "$packaged" = "ish (Fumibako) $version" ] || fail "the packaged ish says '$packaged'"

echo "Installed-Size: $(dpkg-deb --field "$deb" Installed-Size) KiB; the .deb: $(stat -c %s "$deb") bytes"

# The trees are large; the packages and logs stay.
rm -rf "$work/fumibako" "$work/root" "$work/control"
