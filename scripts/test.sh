#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless.
#  1. The main build leaves the ad pane out and keeps the default (example) site root.
#  2. A second build puts the pane in with a loopback site root, for its end-to-end test.
#  3. A third build runs the whole suite under AddressSanitizer, UndefinedBehaviorSanitizer
#     and LeakSanitizer.
# No test reaches beyond this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON)

cmake -S . -B build/test "${common[@]}" -DQEX_WITH_AD_PANE=OFF
cmake --build build/test

cmake -S . -B build/e2e "${common[@]}" -DQEX_WITH_AD_PANE=ON -DQEX_SITE_ROOT=http://127.0.0.1:47917 \
  -DQEX_BUILD_BENCHMARKS=OFF -DQEX_BUILD_TOOLS=OFF
cmake --build build/e2e --target tst_adpane_e2e

cmake -S . -B build/asan "${common[@]}" -DQEX_WITH_AD_PANE=OFF -DQEX_SANITIZE=ON \
  -DQEX_BUILD_BENCHMARKS=OFF -DQEX_BUILD_TOOLS=OFF
cmake --build build/asan

status=0
ctest --test-dir build/e2e -R '^tst_adpane_e2e$' --output-on-failure || status=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
  ctest --test-dir build/asan --output-on-failure || status=1
ctest --test-dir build/test --output-on-failure || status=1
exit $status
