# Shared by the packaging checks (sourced by bash).

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The exit code ctest reads as a skip (SKIP_RETURN_CODE).
skip() {
    echo "SKIP: $*"
    exit 77
}

# copy_tree SRC DEST: the project's files as a fresh clone or release has them, without build
# folders or anything git ignores; every file of a tree without git.
copy_tree() {
    local src=$1 dest=$2
    rm -rf "$dest"
    mkdir -p "$dest"
    if git -C "$src" rev-parse --show-toplevel >/dev/null 2>&1; then
        # Tracked files as they are now, and new ones not yet added; gone ones are left out.
        (cd "$src" && git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
            xargs -0 cp -a --parents -t "$dest")
    else
        (cd "$src" && tar --exclude='./build*' --exclude='./obj-*' -cf - .) | (cd "$dest" && tar -xf -)
    fi
}

# package_deb FOLDER: sets deb to the one binary package that check-debian-package.sh left in FOLDER.
package_deb() {
    local found=("$1"/fumibako_[0-9]*.deb)
    [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || fail "no one package in $1: ${found[*]}"
    deb=${found[0]}
}

# debian_sources FILE: writes this machine's Debian apt sources, so that a chroot fetches from the
# same mirror; FUMIBAKO_DEBIAN_MIRROR (a URL) overrides them.
debian_sources() {
    local out=$1
    if [ -n "${FUMIBAKO_DEBIAN_MIRROR:-}" ]; then
        echo "deb $FUMIBAKO_DEBIAN_MIRROR bookworm main" >"$out"
    elif [ -f /etc/apt/sources.list.d/debian.sources ]; then
        cp /etc/apt/sources.list.d/debian.sources "$out"
    elif [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
        grep '^deb ' /etc/apt/sources.list >"$out"
    else
        echo "deb http://deb.debian.org/debian bookworm main" >"$out"
    fi
}

# start_xvfb WORK: a virtual screen on a free display; sets DISPLAY and xvfb_pid. Clients in a
# chroot reach it too, through its abstract socket.
start_xvfb() {
    local work=$1
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local tries=0
    while [ ! -s "$work/display" ]; do
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
        tries=$((tries + 1))
        [ "$tries" -lt 600 ] || fail "Xvfb gave no display in a minute"
        sleep 0.1
    done
    export DISPLAY=:$(cat "$work/display")
}

# debian_system VARIANT: makes a fresh Debian 12 system (mmdebstrap VARIANT: apt, the least that
# installs packages; minbase, what every system has) in $work/root from this machine's mirror; that
# needs root, and skips without it. Sets root, and enter_root: the command that runs what follows it
# in the system, with its own /proc and /dev/shm that go when it ends; killing it (unshare, which
# waits out a SIGTERM) ends every process it started. On exit the system goes, with the program
# started as app_pid and the virtual screen; the logs stay.
debian_system() {
    local variant=$1
    [ "$(id -u)" -eq 0 ] || skip "making and entering a Debian system needs root"
    rm -rf "$work"
    mkdir -p "$work"
    work=$(cd "$work" && pwd)
    root=$work/root
    xvfb_pid=
    app_pid=
    trap remove_debian_system EXIT
    debian_sources "$work/sources"
    local start
    start=$(date +%s)
    mmdebstrap --variant="$variant" --mode=root --quiet bookworm "$root" "$work/sources" >"$work/mmdebstrap.log" 2>&1 ||
        { cat "$work/mmdebstrap.log"; fail "mmdebstrap could not make a Debian 12 system"; }
    echo "fresh Debian 12 system ($variant) made in $(($(date +%s) - start)) s"
    enter_root=(unshare --mount --propagation private --pid --fork --kill-child -- sh -c
        'mount -t proc proc "$0/proc" && mount -t tmpfs tmpfs "$0/dev/shm" && exec chroot "$0" "$@"'
        "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive)
}

remove_debian_system() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$root"
}
