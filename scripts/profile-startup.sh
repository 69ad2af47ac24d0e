#!/usr/bin/env bash
# Profiles the way to the first frame: what the game does before its main window first paints,
# beside the bare window of the start-up benchmark. Prints figures; nothing passes or fails.
#
#   flock /tmp/qex-display.lock scripts/profile-startup.sh   # QEX_PROFILE_RUNS (10) and
#                                                             # QEX_PROFILE_ROUNDS (100) may be set;
#                                                             # QEX_BENCH_BUILD as for bench.sh
#
# It uses the start-up benchmark's programs (bench/README.md), built as scripts/bench.sh builds
# them, which end at their first paint when QEX_BENCH_EXIT_AT_FIRST_PAINT is set:
#  1. first paint and CPU time to it (every thread, the kernel's share included) over
#     QEX_PROFILE_ROUNDS interleaved rounds, with their ratios to the bare window (bench/rounds.py);
#  2. callgrind: instructions to the first paint, in all, per program, and the inclusive share
#     of the game's own start-up steps and of the Qt work behind them (fonts, pictures, icon,
#     showing the window), beside the same lines of the bare window;
#  3. perf record (cpu-clock, call graphs) of the game without the pane, QEX_PROFILE_RUNS runs,
#     its hottest shared objects and symbols.
# The programs run on an Xvfb display of their own, as root with QTWEBENGINE_DISABLE_SANDBOX=1.
# Raw profiles stay in a directory under /tmp, named at the end.
set -euo pipefail
. "$(dirname "$0")/bench-common.sh"
cd "$(dirname "$0")/.."
scripts/install-deps.sh

runs=${QEX_PROFILE_RUNS:-10}
rounds=${QEX_PROFILE_ROUNDS:-100}

configure_bench_trees "${QEX_BENCH_PORT:-47931}"
cmake --build "$pane" --target qex_bench_startup >/dev/null
cmake --build "$nopane" --target qex_bench_startup qex_bench_bare_window >/dev/null

work=$(mktemp -d /tmp/qex-profile.XXXXXX)
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
start_xvfb "$work"
export QEX_BENCH_EXIT_AT_FIRST_PAINT=1

names=(bare game game+pane)
programs=("$nopane/bench/qex_bench_bare_window" "$nopane/bench/qex_bench_startup" "$pane/bench/qex_bench_startup")

echo "== Start-up profile to the first paint, $(date -Iseconds), Xvfb $DISPLAY, $runs runs, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "-- first paint and CPU time to it, the bare window beside the game"
python3 bench/rounds.py "$rounds" "${names[0]}=${programs[0]}" "${names[1]}=${programs[1]}" "${names[2]}=${programs[2]}"
echo

echo "-- callgrind: instructions to the first paint (the most steady figure)"
steps='main|qex::|QApplication::QApplication\(|QWidget::show\(\)|QFontDatabasePrivate::(findFont|ensureFontDatabase)|QFontconfigDatabase::fallbacksForFamily|QImageReader::read\(\)|QIcon::addFile|QXcbWindow::setWindowIcon|QWidget::setFont|QAccessible|QWidget::create\('
bare_ir=""
for i in "${!programs[@]}"; do
  out="$work/callgrind.${names[$i]}"
  valgrind --tool=callgrind --callgrind-out-file="$out.%p" "${programs[$i]}" >/dev/null 2>"$work/valgrind.${names[$i]}.log"
  # Forked helpers write files of their own; the program's is the largest.
  file=$(ls -S "$out".* | head -n1)
  ir=$(callgrind_annotate "$file" 2>/dev/null | awk '/PROGRAM TOTALS/{gsub(",","",$1); print $1}')
  [ -z "$bare_ir" ] && bare_ir=$ir
  printf '%-10s %14s instructions  %.2fx the bare window\n' "${names[$i]}" "$ir" "$(awk -v a="$ir" -v b="$bare_ir" 'BEGIN{print a/b}')"
  callgrind_annotate --inclusive=yes "$file" 2>/dev/null \
    | grep -E "\?\?\?:($steps)" | grep -vE "qexbench::|UrlCatcher|~|\(below main\)" | awk 'NR <= 25' \
    | sed -E 's#\[/[^]]*/([^/]+)\]$#[\1]#; s/^/    /' | cut -c1-150
done
echo

echo "-- perf record: the game without the pane, cpu-clock samples over $runs runs"
for r in $(seq "$runs"); do
  perf record -q -F 20000 -g -o "$work/perf.$r.data" "${programs[1]}" >/dev/null 2>&1 || true
done
for r in $(seq "$runs"); do perf report -i "$work/perf.$r.data" --no-children --sort dso --stdio 2>/dev/null \
  | awk '/%/ && $1 ~ /%$/ {gsub("%","",$1); print $1, $2}'; done \
  | awk '{s[$2]+=$1} END{for (d in s) printf "%7.1f%%  %s\n", s[d]/'"$runs"', d}' | sort -rn | awk 'NR <= 12'
echo
echo "hottest symbols of the first run (self time):"
perf report -i "$work/perf.1.data" --no-children --sort dso,symbol --stdio 2>/dev/null \
  | awk '/^ +[0-9.]+%/ && ++n <= 20' | cut -c1-150
echo
echo "Raw profiles: $work"
