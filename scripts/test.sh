#!/usr/bin/env bash
# Builds everything and runs the whole test suite; tests that need a display run under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/setup.sh"
"$root/scripts/configure.sh" -DVELLORAN_BUILD_TESTS=ON
cmake --build "$root/build/release" -j "$(nproc)"

cd "$root/build/release"
xvfb-run -a ctest --output-on-failure -j "$(nproc)"
