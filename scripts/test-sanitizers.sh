#!/usr/bin/env bash
# Builds the unit and crafted-input tests with AddressSanitizer + UndefinedBehaviorSanitizer at -O1
# and runs them, then runs the Key Link tests under ThreadSanitizer; each in a build tree of its
# own (build/asan, build/tsan), so the release tree of the README's other commands stays as it is.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/setup.sh"
jobs="$(nproc)"
fonts="$root/build/fonts/node_modules/@expo-google-fonts"

# -O1 keeps the sanitizers' reports exact while the suite still runs in minutes.
cmake -S "$root" -B "$root/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
      -DVELLORAN_BUILD_ASAN=ON -DVELLORAN_BUILD_TESTS=ON -DVELLORAN_BUILD_BENCHMARKS=OFF \
      -DVELLORAN_FONT_PACKAGES="$fonts"
cmake --build "$root/build/asan" -j "$jobs" --target velloran_unit_tests velloran_robustness_tests
(cd "$root/build/asan" \
  && ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
     ctest --output-on-failure -j "$jobs" -L "unit|robustness")

cmake -S "$root" -B "$root/build/tsan" -DCMAKE_BUILD_TYPE=Release \
      -DVELLORAN_BUILD_TSAN=ON -DVELLORAN_BUILD_TESTS=ON -DVELLORAN_BUILD_BENCHMARKS=OFF \
      -DVELLORAN_FONT_PACKAGES="$fonts"
cmake --build "$root/build/tsan" -j "$jobs" --target velloran_unit_tests
(cd "$root/build/tsan" && ctest --output-on-failure -L tsan)
