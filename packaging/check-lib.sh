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
