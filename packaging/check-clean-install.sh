#!/usr/bin/env bash
# Installs the package into a clean Debian 12 system, as a user would (apt-get install ./….deb,
# without recommended packages), starts the window on a virtual screen and reads its labels back
# from a screenshot: drawn with a font that has the glyphs, the Japanese labels read back; drawn in
# empty boxes, none do (shown once with the Japanese fonts hidden). Then purges the package and
# finds the system as it was before.
#   check-clean-install.sh PACKAGE_WORK WORK   (PACKAGE_WORK: where check-debian-package.sh built it)
# The system is made here from this machine's Debian mirror; that needs root.
set -euo pipefail
export LC_ALL=C.UTF-8
. "$(dirname "$0")/check-lib.sh"
package_deb "$1"
work=$2
debian_system apt

# in_root COMMAND...: runs a command in the system, on the virtual screen once there is one.
in_root() {
    "${enter_root[@]}" ${DISPLAY:+DISPLAY=$DISPLAY} "$@"
}

# Every file of the system with its contents' sum, but for what apt and dpkg keep of their own work.
snapshot() {
    in_root sh -c 'find / -xdev \( -path /proc -o -path /dev -o -path /sys -o -path /tmp -o -path /run \
        -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/cache -o -path /var/log \) -prune \
        -o -type f -exec md5sum {} + -o ! -type d -printf "%y %p -> %l\n"' | sort -k2 >"$1"
}

in_root apt-get update -qq >"$work/update.log" 2>&1 || { cat "$work/update.log"; fail "apt-get update in the system"; }
snapshot "$work/before.txt"

cp "$deb" "$root/tmp/"
start=$(date +%s)
in_root apt-get install -y --no-install-recommends "./tmp/$(basename "$deb")" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "apt-get install ./$(basename "$deb")"; }
grep -E 'newly installed|^After this operation' "$work/install.log"
echo "installed in $(($(date +%s) - start)) s"

# A font that has every glyph of the labels checked below, and Qt's Japanese texts.
labels=(処理 対象ファイル 作成 復元 実行 終了)
text=$(printf '%s' "${labels[@]}")
charset=
for ((i = 0; i < ${#text}; i++)); do
    charset+=$(printf '%x ' "'${text:i:1}")
done
fonts=$(in_root fc-list ":charset=$charset" family)
[ -n "$fonts" ] || fail "no installed font has the glyphs of ${labels[*]}"
echo "fonts with the labels' glyphs: $(tr '\n' ';' <<<"$fonts")"
[ -f "$root/usr/share/qt6/translations/qtbase_ja.qm" ] || fail "Qt's Japanese texts are not installed"

# window_labels NAME [VARIABLE=VALUE...]: starts the installed program on the virtual screen, with the
# environment given, takes screenshots of its window until two in a row are the same and drawn (more
# than a background), and prints how many of the labels the last one shows.
window_labels() {
    local name=$1
    shift
    mkdir -m 700 "$root/tmp/runtime-$name"
    "${enter_root[@]}" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="/tmp/runtime-$name" "$@" fumibako >"$work/$name.log" 2>&1 &
    app_pid=$!
    local window
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Fumibako$') ||
        fail "the installed window did not appear: $(cat "$work/$name.log")"
    window=${window%%$'\n'*}
    local last= now deadline=$(($(date +%s) + 60))
    while :; do
        import -window "$window" "$work/$name.png"
        now=$(convert "$work/$name.png" rgb:- | md5sum)
        [ "$now" = "$last" ] && [ "$(convert "$work/$name.png" -format %k info:)" -gt 8 ] && break
        [ "$(date +%s)" -lt "$deadline" ] || fail "the window was not drawn within a minute"
        last=$now
        sleep 0.2
    done
    kill -KILL "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    deadline=$(($(date +%s) + 60))
    while xdotool search --name '^Fumibako$' >/dev/null; do
        [ "$(date +%s)" -lt "$deadline" ] || fail "the window stays after its program was ended"
        sleep 0.1
    done
    convert "$work/$name.png" -colorspace Gray -resize 200% "$work/$name-ocr.png"
    tesseract "$work/$name-ocr.png" - -l jpn 2>/dev/null | tr -d ' ' >"$work/$name.txt"
    local read=0
    for label in "${labels[@]}"; do
        grep -q "$label" "$work/$name.txt" && read=$((read + 1))
    done
    echo "$read"
}

start_xvfb "$work"
read=$(window_labels window)
echo "labels read from the window: $read of ${#labels[@]} ($work/window.png)"
[ "$read" -eq ${#labels[@]} ] || fail "the window's labels do not read back: $(tr '\n' ' ' <"$work/window.txt")"

# The same window with only the Latin fonts, to show that empty boxes do not read back.
cat >"$root/tmp/latin-fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>/tmp/latin-fonts-cache</cachedir></fontconfig>
EOF
read=$(window_labels boxes FONTCONFIG_FILE=/tmp/latin-fonts.conf)
echo "labels read with the Japanese fonts hidden: $read ($work/boxes.png)"
[ "$read" -eq 0 ] || fail "labels drawn without a Japanese font still read back, so this check proves nothing"

rm -f "$root/tmp/$(basename "$deb")" "$root/tmp/latin-fonts.conf"
rm -rf "$root/tmp/latin-fonts-cache" "$root"/tmp/runtime-*
in_root apt-get purge -y --autoremove fumibako >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "apt-get purge"; }
in_root dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' >"$work/packages-after.txt"
grep -v '^ii ' "$work/packages-after.txt" && fail "packages left half removed"
snapshot "$work/after.txt"
if ! diff "$work/before.txt" "$work/after.txt" >"$work/left.txt"; then
    cat "$work/left.txt"
    fail "the purge leaves the system other than it was"
fi
echo "purged: the system is as it was"
