#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, skipping what is already there, and
# fetches the pinned typefaces into the build tree. Safe to run again.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
    build-essential cmake ccache pkg-config git patch
    juce-modules-source
    libfreetype-dev libfontconfig1-dev libasound2-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libxcomposite-dev libgl1-mesa-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

# npm fetches the typefaces; a machine with its own Node.js keeps it.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

if [ "${#missing[@]}" -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The typefaces come from npm packages pinned by fonts/package-lock.json, installed into the build
# tree; the build embeds them from there.
fonts="$root/build/fonts"
if [ ! -f "$fonts/node_modules/@expo-google-fonts/vt323/400Regular/VT323_400Regular.ttf" ] \
   || ! cmp -s "$root/fonts/package-lock.json" "$fonts/package-lock.json"; then
    mkdir -p "$fonts"
    cp "$root/fonts/package.json" "$root/fonts/package-lock.json" "$fonts/"
    (cd "$fonts" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
