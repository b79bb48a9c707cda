#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Fumibako need, when missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev qt6-translations-l10n
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    nkf
    lynx w3m html2text poppler-utils enscript ghostscript icu-devtools fontconfig
    vim emacs-nox par mutt tmux python3 man-db
    fonts-ipafont-gothic fonts-liberation2
    libxcb1-dev
    xvfb xauth x11-apps x11-utils imagemagick
    openbox xdotool
    desktop-file-utils appstream shared-mime-info
    help2man groff-base
    dpkg-dev binutils lintian
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
