#!/usr/bin/env bash
# Installs every Debian 12 package the tool, its tests and its benchmarks need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format clang libclang-rt-14-dev
    qt6-base-dev qt6-image-formats-plugins libqt6svg6 qt6-qpa-plugins qt6-translations-l10n
    libjpeg62-turbo-dev libgtest-dev zlib1g-dev
    fonts-wine fonts-wqy-microhei fontconfig
    xvfb xauth xdotool x11-utils imagemagick
    dbus dbus-daemon at-spi2-core python3-pyatspi
    locales sed coreutils crudini
    strace e2fsprogs mount
)
bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"

# The tests switch between a "." locale and a "," locale.
for loc in en_US.UTF-8 de_DE.UTF-8; do
    if ! locale -a 2>/dev/null | grep -qi "^${loc/UTF-8/utf8}$"; then
        sed -i "s/^# *\(${loc} UTF-8\)/\1/" /etc/locale.gen
        need_gen=1
    fi
done
if [[ -n "${need_gen:-}" ]]; then
    locale-gen
fi

# The window's layout font. fonts-wine keeps Tahoma where fontconfig does not
# look; link it into the local font folder so every program finds it.
if [[ ! -e /usr/local/share/fonts/quenz/tahoma.ttf ]]; then
    mkdir -p /usr/local/share/fonts/quenz
    ln -sf /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
        /usr/local/share/fonts/quenz/
    fc-cache -f /usr/local/share/fonts >/dev/null
fi
