#!/usr/bin/env bash
# Builds the release module, installs it into ~/.vst3 and runs it in the headless host on a
# generated programme.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/setup.sh"
"$root/scripts/configure.sh"
cmake --build "$root/build/release" --target Velloran_VST3 velloran-host -j "$(nproc)"

bundle="$root/build/release/Velloran_artefacts/Release/VST3/Q7384 Velloran.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Q7384 Velloran.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Q7384 Velloran.vst3"

"$root/build/release/tools/velloran-host" "$HOME/.vst3/Q7384 Velloran.vst3"
