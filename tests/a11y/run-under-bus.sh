#!/usr/bin/env bash
# Usage: run-under-bus.sh PROGRAM [ARGS...] -- PYTHON_TEST [ARGS...]
#
# Gives one accessibility test a desktop of its own: an Xvfb display, a private D-Bus session
# bus, an AT-SPI bus with accessibility switched on, and a window manager. The Python test
# starts PROGRAM itself (atspi_support.Program, from A11Y_PROGRAM) after registering its event
# listeners, so that it misses no event. Exits with the test's exit code.
#
# Environment: A11Y_TIMEOUT (seconds for the Python test, default 90), A11Y_KEEP=1 keeps the
# scratch folder with the servers' logs, A11Y_WM=none runs without a window manager,
# A11Y_DISPLAY=N runs Xvfb on display :N rather than the first free one.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Own session, so that cleanup can end exactly what this run started, daemons included.
if [ "$(ps -o sid= -p $$ | tr -d ' ')" != "$$" ]; then
  exec setsid --wait "$0" "$@"
fi

program=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do program+=("$1"); shift; done
if [ $# -lt 2 ] || [ ${#program[@]} -eq 0 ]; then
  echo "usage: $0 PROGRAM [ARGS...] -- PYTHON_TEST [ARGS...]" >&2
  exit 2
fi
shift
test_args=("$@")

# pyatspi is Debian's package: only Debian's interpreter has it.
python=/usr/bin/python3
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher \
                 /usr/lib/at-spi2/at-spi-bus-launcher; do
  [ -x "$candidate" ] && { launcher="$candidate"; break; }
done
missing=()
tools=(Xvfb dbus-daemon dbus-send xdotool setsid timeout)
[ "${A11Y_WM:-openbox}" = none ] || tools+=(openbox)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -n "$launcher" ] || missing+=(at-spi-bus-launcher)
"$python" -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
if [ ${#missing[@]} -gt 0 ]; then
  echo "run-under-bus: missing ${missing[*]}; run scripts/install-deps.sh" >&2
  exit 1
fi

scratch="$(mktemp -d /tmp/a11y-run.XXXXXX)"
chmod 700 "$scratch"

finish() {
  local status=$?
  trap - EXIT INT TERM
  # Everything left in this session was started by this run.
  local pids
  pids="$(ps -eo pid=,sid= | awk -v sid=$$ -v me=$$ '$2 == sid && $1 != me { print $1 }')"
  for signal in TERM KILL; do
    local alive=()
    for pid in $pids; do
      kill -0 "$pid" 2>/dev/null && alive+=("$pid")
    done
    [ ${#alive[@]} -eq 0 ] && break
    kill "-$signal" "${alive[@]}" 2>/dev/null || true
    for _ in $(seq 20); do
      local left=0
      for pid in "${alive[@]}"; do kill -0 "$pid" 2>/dev/null && left=1; done
      [ $left -eq 0 ] && break
      sleep 0.1
    done
  done
  if [ $status -ne 0 ] || [ "${A11Y_KEEP:-}" = 1 ]; then
    for log in "$scratch"/*.log; do
      [ -s "$log" ] && { echo "---- $(basename "$log")"; tail -n 40 "$log"; }
    done >&2
  fi
  if [ "${A11Y_KEEP:-}" = 1 ]; then
    echo "run-under-bus: kept $scratch" >&2
  else
    rm -rf "$scratch"
  fi
  exit $status
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_until() {
  local tries=$1; shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# A clean environment like CI's: nothing from the caller's desktop leaks in.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY XAUTHORITY \
      SESSION_MANAGER QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_ACCESSIBILITY NO_AT_BRIDGE
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config" \
       XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
# The bus launcher records IsEnabled in GSettings; keep that off the disk.
export GSETTINGS_BACKEND=memory

# Xvfb picks a free display itself and writes its number once it accepts clients;
# A11Y_DISPLAY=N asks for display :N instead.
Xvfb ${A11Y_DISPLAY:+:$A11Y_DISPLAY} -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
wait_until 100 grep -q '^[0-9]' "$scratch/display" || { echo "run-under-bus: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"

# A window manager does what a desktop does for the user: it focuses new windows and gives the
# focus back when a dialog closes. Without one, Qt under Xvfb does neither. A11Y_WM=none skips it.
if [ "${A11Y_WM:-openbox}" = openbox ]; then
  openbox --sm-disable --config-file "$here/openbox-rc.xml" --startup "touch $scratch/wm-ready" \
    >"$scratch/openbox.log" 2>&1 &
  wait_until 100 test -e "$scratch/wm-ready" || { echo "run-under-bus: openbox did not start" >&2; exit 1; }
fi

# No --fork: the daemon must stay in this session to be cleaned up.
dbus-daemon --session --nofork --nopidfile --print-address=3 \
  3>"$scratch/session-bus" >"$scratch/dbus.log" 2>&1 &
wait_until 100 grep -q . "$scratch/session-bus" || { echo "run-under-bus: no session bus" >&2; exit 1; }
DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$scratch/session-bus")"
export DBUS_SESSION_BUS_ADDRESS

# Started here rather than by D-Bus activation, so that it lives in this session.
"$launcher" --launch-immediately >"$scratch/at-spi-bus-launcher.log" 2>&1 &
# Asking for the name before the launcher owns it would make D-Bus activate a second one.
launcher_ready() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true
}
wait_until 100 launcher_ready || { echo "run-under-bus: no AT-SPI bus launcher" >&2; exit 1; }
for property in IsEnabled ScreenReaderEnabled; do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:$property \
    variant:boolean:true >/dev/null
done
# Both sides find the bus through org.a11y.Bus. AT_SPI_BUS_ADDRESS stays unset: Qt 6.4 connects
# to it but never registers the application, so the program would be absent from the desktop.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
  >/dev/null

# Qt bridges to AT-SPI only on xcb; the always-on switch spares a race with IsEnabled.
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
# A game's pane runs its browser: none of Chromium's own requests leave the machine, and as root,
# where Chromium refuses to start with its sandbox, without it, as scripts/play.sh runs the game.
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-background-networking"
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
export A11Y_PROGRAM="$("$python" -c 'import json, sys; print(json.dumps(sys.argv[1:]))' "${program[@]}")"
export PYTHONPATH="$here${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1 PYTHONUNBUFFERED=1

# In the background, so that a TERM from CTest is handled at once and still cleans up.
set +e
timeout --kill-after=5 "${A11Y_TIMEOUT:-90}" "$python" "${test_args[@]}" &
wait $!
status=$?
set -e
[ $status -eq 124 ] && echo "run-under-bus: the test ran out of time" >&2
exit $status
