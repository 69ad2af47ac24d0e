# Sourced by the benchmark and profile scripts: the two Release trees they measure, and a display
# of their own with no window manager.

# configure_bench_trees PORT: sets pane and nopane to the trees' folders (QEX_BENCH_BUILD, then
# -pane and -nopane) and configures both; the pane build's site root is http://127.0.0.1:PORT.
configure_bench_trees() {
  local port=$1
  local common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQEX_BUILD_TOOLS=OFF -DQEX_BUILD_BENCHMARKS=ON)
  pane=${QEX_BENCH_BUILD:-build/bench}-pane
  nopane=${QEX_BENCH_BUILD:-build/bench}-nopane
  cmake -S . -B "$pane" "${common[@]}" -DQEX_WITH_AD_PANE=ON -DQEX_SITE_ROOT="http://127.0.0.1:${port}" >/dev/null
  cmake -S . -B "$nopane" "${common[@]}" -DQEX_WITH_AD_PANE=OFF >/dev/null
}

# start_xvfb WORK: Xvfb picks a free number and writes it once it accepts clients; DISPLAY and the
# Qt and runtime settings are exported for it, and xvfb_pid names the server for the caller's trap.
start_xvfb() {
  local work=$1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.05
  done
  export DISPLAY=":$(head -n1 "$work/display")"
  export QT_QPA_PLATFORM=xcb
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  [ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
  return 0
}
