#!/usr/bin/env bash
# Builds the benchmark programs with and without the ad pane and prints start-up, memory and
# per-call figures, each beside a reference measured in the same run. bench/README.md says
# what they mean. Nothing passes or fails on the figures.
#
#   scripts/bench.sh            # QEX_BENCH_RUNS (5) and QEX_BENCH_PORT (47931) may be set;
#                               # QEX_BENCH_BUILD (build/bench) names the trees, -pane and -nopane
#
# Only the loopback interface is used: the pane build's site root is http://127.0.0.1:PORT,
# served by bench/pageserver.py, and the programs run on an Xvfb display of their own.
set -euo pipefail
. "$(dirname "$0")/bench-common.sh"
cd "$(dirname "$0")/.."
scripts/install-deps.sh

port=${QEX_BENCH_PORT:-47931}
runs=${QEX_BENCH_RUNS:-5}

configure_bench_trees "$port"
cmake --build "$pane" --target qex_bench_startup qex_bench_webview_window
cmake --build "$nopane" --target qex_bench_startup qex_bench_bare_window qex_bench_calls

# Other work on a shared machine disturbs start-up times. From here on everything this script
# starts (the programs, their X server and page server) gets a larger share of the CPU, the
# same for every variant and reference. Needs root; without it the figures are noisier.
renice -n -10 -p $$ >/dev/null 2>&1 || echo "(could not raise priority; figures may be noisier)"

work=$(mktemp -d /tmp/qex-bench.XXXXXX)
server_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# The ad page, on loopback only.
python3 bench/pageserver.py "$port" "$work/requests.log" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do
  grep -q ready "$work/server.out" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { echo "page server did not start (port $port taken?):" >&2; cat "$work/server.err" >&2; exit 1; }
  sleep 0.05
done

start_xvfb "$work"

echo "== QEX Hangman benchmarks, $(date -Iseconds), Xvfb $DISPLAY, page server 127.0.0.1:$port, nice $(nice)"
echo
python3 bench/driver.py --pane-build "$pane" --nopane-build "$nopane" \
  --url "http://127.0.0.1:${port}/qexAD.htm" --server-log "$work/requests.log" \
  --runs "$runs" --sample 3.0 --json "$work/startup.json"
echo
"$nopane"/bench/qex_bench_calls 2>"$work/calls.err"
echo
echo "Raw start-up results: $work/startup.json"
