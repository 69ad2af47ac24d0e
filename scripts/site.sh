#!/usr/bin/env bash
# Installs what is missing, builds the maker's web site (Release) and starts it with SQLite
# on http://127.0.0.1:8080 (QEX_PORT_SITE of cmake/ports.env), keeping its data in ./site-data. Extra arguments go to the server,
# e.g. scripts/site.sh --listen 127.0.0.1:9090 or --database postgresql://...
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=../cmake/ports.env
. cmake/ports.env
scripts/install-deps.sh
cmake -S . -B build/site -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQEX_BUILD_BENCHMARKS=OFF \
  -DQEX_WITH_AD_PANE=OFF >/dev/null
cmake --build build/site --target qex-hangman-site
exec build/site/site/qex-hangman-site serve --listen "127.0.0.1:$QEX_PORT_SITE" --data site-data "$@"
