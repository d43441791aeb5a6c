#!/usr/bin/env bash
# Configures the one build tree that both README commands use.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
      -DVELLORAN_FONT_PACKAGES="$root/build/fonts/node_modules/@expo-google-fonts" "$@"
