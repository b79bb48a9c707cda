#!/usr/bin/env bash
# Installs the Debian packages that Fumibako needs, when missing:
#   scripts/setup.sh run    what building and starting it needs
#   scripts/setup.sh test   that and what its tests and packaging checks need (the default)
# As root it installs them, as a user with sudo through sudo; otherwise it prints the command to run
# as root and stops.
set -euo pipefail

run_packages=(
    cmake ninja-build g++
    qt6-base-dev libgl-dev libxcb1-dev
    help2man
    qt6-translations-l10n fonts-ipafont-gothic
)
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    nkf
    lynx w3m html2text poppler-utils enscript ghostscript icu-devtools fontconfig
    vim emacs-nox par mutt tmux python3 man-db
    fonts-liberation2
    xvfb xauth x11-apps x11-utils imagemagick
    openbox xdotool
    desktop-file-utils appstream shared-mime-info
    groff-base
    binutils dpkg-dev debhelper lintian blhc mmdebstrap tesseract-ocr tesseract-ocr-jpn
)

case ${1:-test} in
run) packages=("${run_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*)
    echo "usage: scripts/setup.sh [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

install=(apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    cat >&2 <<EOF
scripts/setup.sh: ${#missing[@]} Debian packages are missing, and installing them needs root (there is no sudo here).
Run this as root (for example after "su -"), then run the same command again:

    apt-get update && ${install[*]}

EOF
    exit 1
fi
echo "Installing ${#missing[@]} Debian packages: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${install[@]}" -qq
