#!/usr/bin/env bash
# Random plays on the game by the million, every rule of the board checked after each one.
# Not part of the test command: it takes a while and prints what it did.
#
#   scripts/soak.sh [PLAYS [SEED]]      PLAYS defaults to 1000000
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/soak -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DQEX_WITH_AD_PANE=OFF >/dev/null
cmake --build build/soak --target qex_soak
build/soak/tests/qex_soak "${1:-1000000}" ${2:+"$2"}
