#!/usr/bin/env bash
# Renders the main window (at start and mid-round), the eight stages of the figure and both
# result dialogs to PNG, with chosen words, into the folder given (default docs/).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
scripts/install-deps.sh
cmake -S . -B build/shots -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQEX_BUILD_BENCHMARKS=OFF \
  -DQEX_WITH_AD_PANE=OFF >/dev/null
cmake --build build/shots --target qex_screenshots
QT_QPA_PLATFORM=offscreen build/shots/tools/screenshots/qex_screenshots "$out"
