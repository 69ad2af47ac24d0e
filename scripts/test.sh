#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless.
#  1. build/test: every option at its default (the ad pane built in, the example site root,
#     which no test reaches): unit, widget, ad pane and install tests, the site in headless
#     Chromium, and the accessibility-bus and Orca tests, which run the game with its pane's
#     browser on a page with links they serve on loopback (a port the system picks): among them
#     the Tab walk round the window, also once as an ordinary user with the browser's sandbox
#     on (run as root, it makes the user qexplayer for it).
#  2. build/e2e: the ad pane with a loopback site root, for its end-to-end test, the game
#     against the site's own server on that port, and the game on real desktops (Xvfb with
#     openbox, and weston), its browser showing the ad page served on that port.
#  3. build/asan: the whole suite under AddressSanitizer, UndefinedBehaviorSanitizer and
#     LeakSanitizer (without the pane, whose browser is not ours to check).
#  4. The Debian package: lintian, then installed without recommends and started.
#  5. The site's parsers under libFuzzer for 30 s.
# No test reaches beyond this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)

cmake -S . -B build/test "${common[@]}"
cmake --build build/test

# The port sits below the kernel's ephemeral range (32768-60999), so that no outgoing connection
# of an earlier test can hold it when the loopback tests listen on it.
# shellcheck source=../cmake/ports.env
. cmake/ports.env
cmake -S . -B build/e2e "${common[@]}" -DQEX_SITE_ROOT="http://127.0.0.1:$QEX_PORT_E2E_SITE_ROOT"
cmake --build build/e2e --target tst_adpane_e2e tst_game_site desktop_driver

cmake -S . -B build/asan "${common[@]}" -DQEX_WITH_AD_PANE=OFF -DQEX_SANITIZE=ON
cmake --build build/asan

status=0
ctest --test-dir build/test --output-on-failure || status=1
ctest --test-dir build/e2e -R '^(tst_adpane_e2e|tst_game_site|desktop_session)$' --output-on-failure || status=1
# The accessibility-bus tests start daemons of their own; they run in build/test.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
  ctest --test-dir build/asan --output-on-failure -E '^(install_validates|a11y_.*)$' || status=1
scripts/check-package.sh || status=1
# The site's parsers and handler under libFuzzer, for a short fixed time.
scripts/fuzz-site.sh 30 || status=1
exit $status
