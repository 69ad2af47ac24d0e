#!/usr/bin/env bash
# Renders the main window (at start and mid-round), the eight stages of the figure and both
# result dialogs to PNG, with chosen words, into the folder given (default docs/): once at
# scale 1 and once at scale 2, whose files are named with "@2x" (main-start@2x.png).
#   scripts/screenshots.sh [OUTPUT_DIR]     QEX_SHOTS_BUILD sets the build tree (build/shots)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
build=${QEX_SHOTS_BUILD:-build/shots}
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQEX_BUILD_BENCHMARKS=OFF \
  -DQEX_BUILD_TOOLS=ON -DQEX_WITH_AD_PANE=OFF >/dev/null
cmake --build "$build" --target qex_screenshots
for scale in 1 2; do
  QT_QPA_PLATFORM=offscreen "$build/tools/screenshots/qex_screenshots" --scale "$scale" "$out"
done
