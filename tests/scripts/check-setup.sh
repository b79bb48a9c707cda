#!/usr/bin/env bash
# scripts/setup.sh as root, as a user with sudo and as a user without it, each with every package
# missing, and once with none missing. dpkg-query, id, apt-get and sudo are stand-ins on PATH that
# record how they were called; nothing is installed.
#   check-setup.sh SETUP_SCRIPT WORK
set -euo pipefail
setup=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin" "$work/sudo-bin"
for tool in bash grep cat env; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
[ -n "$INSTALLED" ] && printf 'install ok installed'
exit 0
STUB
cat >"$work/bin/id" <<'STUB'
#!/bin/sh
echo "$AS_UID"
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $* [DEBIAN_FRONTEND=$DEBIAN_FRONTEND]" >>"$LOG"
STUB
cat >"$work/sudo-bin/sudo" <<'STUB'
#!/bin/sh
echo "sudo $*" >>"$LOG"
exec "$@"
STUB
chmod +x "$work"/bin/* "$work/sudo-bin/sudo"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# run_setup NAME UID PATH [ARG...]: runs the script; its output goes to NAME.out and NAME.err, what
# the stand-ins were asked to NAME.log, the exit code to $status.
run_setup() {
    local name=$1 uid=$2 path=$3
    shift 3
    : >"$work/$name.log"
    status=0
    env -i PATH="$path" AS_UID="$uid" INSTALLED="${INSTALLED:-}" LOG="$work/$name.log" DEBIAN_FRONTEND= \
        "$work/bin/bash" "$setup" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
}

# What each set installs, as root asks apt-get for it.
for what in run test; do
    run_setup root-$what 0 "$work/bin" "$what"
    [ "$status" -eq 0 ] || fail "as root, setup.sh $what ended with $status: $(cat "$work/root-$what.err")"
    mapfile -t calls <"$work/root-$what.log"
    [ ${#calls[@]} -eq 2 ] || fail "as root, setup.sh $what called: $(cat "$work/root-$what.log")"
    [ "${calls[0]}" = "apt-get update -qq [DEBIAN_FRONTEND=]" ] || fail "first call: ${calls[0]}"
    [[ ${calls[1]} =~ ^apt-get\ install\ -y\ --no-install-recommends\ (.*)\ -qq\ \[DEBIAN_FRONTEND=noninteractive\]$ ]] ||
        fail "install call: ${calls[1]}"
    declare -g "packages_$what=${BASH_REMATCH[1]}"
done
run_setup root-default 0 "$work/bin"
[ "$(cat "$work/root-default.log")" = "$(cat "$work/root-test.log")" ] || fail "setup.sh without a word does not set up for the tests"

# Starting the program needs none of the test tools; the tests need everything the program needs.
for tool in libgtest-dev xvfb openbox clang clang-format lintian mmdebstrap debhelper tesseract-ocr; do
    [[ " $packages_run " != *" $tool "* ]] || fail "setup.sh run installs the test tool $tool"
    [[ " $packages_test " == *" $tool "* ]] || fail "setup.sh test does not install $tool"
done
for package in $packages_run; do
    [[ " $packages_test " == *" $package "* ]] || fail "setup.sh test lacks $package, which running needs"
done
for package in qt6-base-dev fonts-ipafont-gothic qt6-translations-l10n help2man; do
    [[ " $packages_run " == *" $package "* ]] || fail "setup.sh run does not install $package"
done

# A user with sudo: the same calls, through sudo.
run_setup sudo 1000 "$work/sudo-bin:$work/bin" run
[ "$status" -eq 0 ] || fail "with sudo, setup.sh ended with $status: $(cat "$work/sudo.err")"
[ "$(grep -c '^sudo ' "$work/sudo.log")" -eq 2 ] || fail "with sudo, not every call went through sudo: $(cat "$work/sudo.log")"
grep -qx "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $packages_run -qq" "$work/sudo.log" ||
    fail "with sudo: $(cat "$work/sudo.log")"

# A user without sudo: nothing is run, and the message gives the command to run as root.
run_setup nosudo 1000 "$work/bin" run
[ "$status" -eq 1 ] || fail "without sudo, setup.sh ended with $status"
[ ! -s "$work/nosudo.log" ] || fail "without sudo, setup.sh still called: $(cat "$work/nosudo.log")"
grep -q 'needs root (there is no sudo here)' "$work/nosudo.err" || fail "no reason given: $(cat "$work/nosudo.err")"
grep -qx "    apt-get update && apt-get install -y --no-install-recommends $packages_run" "$work/nosudo.err" ||
    fail "the command to run as root is not the one root would run: $(cat "$work/nosudo.err")"

# Nothing missing: nothing asked for and nothing said, even without root.
INSTALLED=1 run_setup none 1000 "$work/bin" test
[ "$status" -eq 0 ] && [ ! -s "$work/none.log" ] && [ ! -s "$work/none.out" ] && [ ! -s "$work/none.err" ] ||
    fail "with every package there, setup.sh ended with $status, said '$(cat "$work/none.out" "$work/none.err")'"

run_setup wrong 0 "$work/bin" install
[ "$status" -eq 2 ] && grep -q usage "$work/wrong.err" || fail "setup.sh install ended with $status"
echo "setup.sh: run installs $(wc -w <<<"$packages_run") packages, test $(wc -w <<<"$packages_test")"
