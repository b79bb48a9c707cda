#!/usr/bin/env bash
# The README's first command on a fresh Debian 12 system, by a user without sudo: scripts/dev run
# stops with the command to run as root; run as root, that installs what running needs; then
# scripts/dev run builds (without the tests and their tools) and, with no desktop, says so, and on a
# virtual screen starts the window.
#   check-quick-start.sh SOURCE WORK
# The system is made here from this machine's Debian mirror; that needs root.
set -euo pipefail
export LC_ALL=C.UTF-8
. "$(dirname "$0")/check-lib.sh"
src=$1
work=$2
# minbase: what every Debian system has (adduser's tools among them), and no sudo.
debian_system minbase
as_user=(runuser -u newcomer -- env HOME=/home/newcomer XDG_RUNTIME_DIR=/tmp/runtime-newcomer sh -c 'cd ~/fumibako && exec "$@"' sh)

"${enter_root[@]}" useradd --create-home --shell /bin/bash newcomer
copy_tree "$src" "$root/home/newcomer/fumibako"
"${enter_root[@]}" chown -R newcomer:newcomer /home/newcomer/fumibako
mkdir -m 700 "$root/tmp/runtime-newcomer"
"${enter_root[@]}" chown newcomer:newcomer /tmp/runtime-newcomer

# A user without sudo: nothing is installed, and the message gives the command for root.
status=0
"${enter_root[@]}" "${as_user[@]}" scripts/dev run >"$work/first.out" 2>"$work/first.err" || status=$?
cat "$work/first.err"
[ "$status" -eq 1 ] || fail "scripts/dev run as a user without sudo ended with $status"
command=$(sed -n 's/^    \(apt-get update && apt-get install .*\)$/\1/p' "$work/first.err")
[ -n "$command" ] || fail "no command to run as root in what scripts/dev run said"

start=$(date +%s)
"${enter_root[@]}" DEBIAN_FRONTEND=noninteractive sh -c "$command" >"$work/install.log" 2>&1 ||
    { tail -n 30 "$work/install.log"; fail "the command for root failed"; }
grep -E 'newly installed|^Need to get|^After this operation' "$work/install.log"
echo "installed what running needs in $(($(date +%s) - start)) s"

# No desktop: built, and said so.
start=$(date +%s)
status=0
"${enter_root[@]}" "${as_user[@]}" scripts/dev run >"$work/build.out" 2>"$work/build.err" || status=$?
echo "scripts/dev run built in $(($(date +%s) - start)) s"
[ "$status" -eq 1 ] && grep -q 'it is a desktop program and there is no desktop here' "$work/build.err" ||
    { tail -n 30 "$work/build.out" "$work/build.err"; fail "scripts/dev run without a desktop ended with $status"; }
cache=$root/home/newcomer/fumibako/build/CMakeCache.txt
grep -q '^BUILD_TESTING:BOOL=OFF$' "$cache" || fail "scripts/dev run configured the tests"

# A desktop: the window starts.
start_xvfb "$work"
"${enter_root[@]}" DISPLAY="$DISPLAY" "${as_user[@]}" scripts/dev run >"$work/run.out" 2>&1 &
app_pid=$!
timeout 120 xdotool search --sync --onlyvisible --name '^Fumibako$' >/dev/null ||
    fail "scripts/dev run showed no window: $(tail -n 20 "$work/run.out")"
echo "scripts/dev run started the window"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
