#!/usr/bin/env bash
# Remakes the README's pictures of the editor, docs/editor-amber.png and docs/editor-green.png:
# builds the module and the snapshot tool, then opens the built bundle's editor once per theme on
# an X server of its own (Xvfb) and writes what the server shows. The tool keeps the plug-in in a
# scratch home of its own, so your settings and bank are never read or changed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/setup.sh"
"$root/scripts/configure.sh"
cmake --build "$root/build/release" --target Velloran_VST3 velloran-snapshot -j "$(nproc)"

bundle="$root/build/release/Velloran_artefacts/Release/VST3/Q7384 Velloran.vst3"
mkdir -p "$root/docs"

for theme in amber green; do
    xvfb-run -a -s "-screen 0 1920x1080x24" \
        "$root/build/release/tools/velloran-snapshot" "$bundle" \
        --theme "$theme" --seconds 6 --output "$root/docs/editor-$theme.png"
done
