#!/usr/bin/env bash
# Usage: check-desktop.sh PROGRAM DRIVER DESKTOP_ENTRY SITE_ROOT
#
# The game on two real desktops of its own: an Xvfb display with openbox, and weston (headless)
# through Qt's Wayland plugin. PROGRAM is the game, built with the loopback SITE_ROOT
# (http://127.0.0.1:PORT), where this script serves the ad page, with links, for its pane's
# browser to show, as players see it; DRIVER is desktop_driver, the same start-up with a
# command channel.
#  - The ad page is asked for on each desktop.
#  - One main window from start to end, the browser's start included: one X window id
#    (xdotool), one native window made (the program's own count), one xdg_toplevel (WAYLAND_DEBUG).
#  - Fixed frames: minimum size equal to maximum (WM_NORMAL_HINTS, set_min_size/set_max_size),
#    no maximise among openbox's allowed actions for the window and its dialog (no minimise for
#    the dialog either), and a maximise request (as Qt's own title bar on Wayland makes it) leaves
#    the windows as they were, with no protocol error: the program runs on.
#  - Its name for the desktop: WM_CLASS matches the entry's StartupWMClass (or its file id), the
#    Wayland app id is the file id; the window offers the icon at every size from 16 to 256.
# Prints what it reads, then PASS/FAIL lines; exits 1 if anything failed.
set -euo pipefail

# Own session, so that cleanup can end exactly what this run started.
if [ "$(ps -o sid= -p $$ | tr -d ' ')" != "$$" ]; then
  exec setsid --wait "$0" "$@"
fi
[ -n "${QEX_DESKTOP_TRACE:-}" ] && set -x
[ $# -eq 4 ] || { echo "usage: $0 PROGRAM DRIVER DESKTOP_ENTRY SITE_ROOT" >&2; exit 2; }
program=$1 driver=$2 entry=$3 site_root=$4
[[ "$site_root" =~ ^http://127\.0\.0\.1:([0-9]+)$ ]] || { echo "check-desktop: $site_root is not a loopback site root" >&2; exit 2; }
port=${BASH_REMATCH[1]}
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

missing=()
for tool in Xvfb openbox xdotool xprop weston setsid pgrep python3; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "check-desktop: missing ${missing[*]}; run scripts/install-deps.sh" >&2
  exit 1
fi

scratch="$(mktemp -d /tmp/qex-desktop.XXXXXX)"
finish() {
  local status=$?
  trap - EXIT INT TERM
  exec 7>&- 2>/dev/null || true
  local pids
  pids="$(ps -eo pid=,sid= | awk -v sid=$$ '$2 == sid && $1 != sid { print $1 }')"
  for signal in TERM KILL; do
    local alive=()
    for pid in $pids; do kill -0 "$pid" 2>/dev/null && alive+=("$pid"); done
    [ ${#alive[@]} -eq 0 ] && break
    kill "-$signal" "${alive[@]}" 2>/dev/null || true
    sleep 0.5
  done
  rm -rf "$scratch"
  exit $status
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
# A driver that has died shows as a failed request, not as the end of this script.
trap '' PIPE

failures=0
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "PASS: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
wait_until() { # tenths of a second, then a command
  local tries=$1; shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}

unset DISPLAY WAYLAND_DISPLAY XAUTHORITY SESSION_MANAGER QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE \
      QT_LOGGING_RULES DBUS_SESSION_BUS_ADDRESS WAYLAND_DEBUG QT_WAYLAND_DECORATION
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
# As root the browser's sandbox is switched off the one way that WebEngine does not announce.
unset QTWEBENGINE_DISABLE_SANDBOX
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-background-networking"
[ "$(id -u)" -eq 0 ] && QTWEBENGINE_CHROMIUM_FLAGS+=" --no-sandbox"

# The ad page, with links, on the site root's port.
mkdir "$scratch/site"
cat >"$scratch/site/qexAD.htm" <<'PAGE'
<!doctype html><html><head><meta charset="utf-8"><title>QEX ad</title></head>
<body><p>Learn a word a day. <a href="/word.htm">Word of the day</a> <a href="/more.htm">More words</a></p></body></html>
PAGE
PYTHONUNBUFFERED=1 python3 -m http.server --bind 127.0.0.1 --directory "$scratch/site" "$port" \
  >"$scratch/site.log" 2>&1 &
site_pid=$!
listening() { kill -0 $site_pid 2>/dev/null && grep -q '^Serving HTTP' "$scratch/site.log"; }
wait_until 100 listening || { echo "check-desktop: no page server on 127.0.0.1:$port (is the port taken?)" >&2; cat "$scratch/site.log" >&2; exit 1; }
ad_page_requests() { grep -c '"GET /qexAD.htm HTTP/1.1" 200' "$scratch/site.log" || true; }
# The page has arrived $1 times in all.
ad_page_served() { [ "$(ad_page_requests)" -ge "$1" ]; }

file_id="$(basename "$entry" .desktop)"
entry_class="$(sed -n 's/^StartupWMClass=//p' "$entry")"
echo "desktop entry: $file_id.desktop, StartupWMClass=${entry_class:-(none)}"

# The browser has started once its zygote has forked a renderer in this session; its view is in
# the window by then.
browser_started() {
  ps -eo pid=,ppid=,sid=,comm= | awk -v sid=$$ '
    $3 == sid && $4 ~ /^QtWebEngineProc/ { engine[$1] = 1; parent[$1] = $2 }
    END { for (p in engine) if (parent[p] in engine) found = 1; exit !found }'
}

# What the window asks of its frame: the Motif hints (flags, functions, decorations, ...). Of
# the functions, resize 0x2 and maximise 0x10; of the decorations, the resize handles 0x4, the
# title bar 0x8 and its buttons minimise 0x20 and maximise 0x40. Close goes by the functions.
TITLE=0x8 MINIMISE=0x20 MAXIMISE=0x40 RESIZE_HANDLES=0x4 F_RESIZE=0x2 F_MAXIMISE=0x10
decorations() { sed -n 's/^_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = [0-9a-fx]*, [0-9a-fx]*, \([0-9a-fx]*\),.*/\1/p' "$1"; }
functions() { sed -n 's/^_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = [0-9a-fx]*, \([0-9a-fx]*\),.*/\1/p' "$1"; }

# A driver on stdin/stdout: ask COMMAND waits for the answer line starting with its first word.
start_driver() { # platform
  rm -f "$scratch/driver.in" "$scratch/driver.out"
  mkfifo "$scratch/driver.in"
  QT_QPA_PLATFORM=$1 "$driver" <"$scratch/driver.in" >"$scratch/driver.out" 2>"$scratch/driver.err" &
  driver_pid=$!
  exec 7>"$scratch/driver.in"
}
ask() {
  local before
  before=$(wc -l <"$scratch/driver.out")
  echo "$1" >&7 || { echo "(the driver has gone)"; return 1; }
  answered() { [ "$(wc -l <"$scratch/driver.out")" -gt "$before" ]; }
  wait_until 300 answered || { echo "(no answer to $1)"; return 1; }
  tail -n1 "$scratch/driver.out"
}
stop_driver() {
  exec 7>&-
  kill "$driver_pid" 2>/dev/null || true
  wait "$driver_pid" 2>/dev/null || true
}

# ---------------------------------------------------------------- X11: Xvfb and openbox
# Xvfb takes a free display number itself, unless QEX_DESKTOP_DISPLAY names one.
Xvfb ${QEX_DESKTOP_DISPLAY:+:$QEX_DESKTOP_DISPLAY} -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
wait_until 100 grep -q '^[0-9]' "$scratch/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"
openbox --sm-disable --config-file "$here/../a11y/openbox-rc.xml" --startup "touch $scratch/wm-ready" \
  >"$scratch/openbox.log" 2>&1 &
openbox_pid=$!
wait_until 100 test -e "$scratch/wm-ready" || { echo "openbox did not start" >&2; exit 1; }

echo "== X11 ($DISPLAY, openbox): $program"
QT_QPA_PLATFORM=xcb "$program" >"$scratch/x11.out" 2>"$scratch/x11.err" &
game=$!
start=$(date +%s%N)
ids=()
: >"$scratch/ids"
settled=""
for _ in $(seq 600); do
  kill -0 $game 2>/dev/null || break
  now=$(( ($(date +%s%N) - start) / 1000000 ))
  seen="$( (xdotool search --pid $game 2>/dev/null || true) | tr '\n' ' ')"
  echo "$now ms: ${seen:-(none)}" >>"$scratch/ids"
  if [ -z "$settled" ] && browser_started; then settled=$((now + 2000)); echo "$now ms: browser renderer started" >>"$scratch/ids"; fi
  [ -n "$settled" ] && [ "$now" -ge "$settled" ] && break
  sleep 0.05
done
uniq -f2 "$scratch/ids"
read -r -a ids <<<"$(grep -o ' [0-9][0-9]* ' "$scratch/ids" | tr -d ' ' | awk '!seen[$0]++' | tr '\n' ' ')"
check "the browser started" test -n "$settled"
wait_until 100 ad_page_served 1 || true
check "the pane's browser asked for the ad page ($(ad_page_requests) times)" ad_page_served 1
check "one main window id from start to end (saw ${#ids[@]}: ${ids[*]:-})" test ${#ids[@]} -eq 1
wid=0
[ ${#ids[@]} -eq 0 ] || wid=${ids[-1]} # the window that stays, if more than one was seen
xprop -id "$wid" WM_CLASS _NET_WM_NAME WM_NORMAL_HINTS _NET_WM_ALLOWED_ACTIONS _MOTIF_WM_HINTS >"$scratch/xprop" 2>&1 || true
cat "$scratch/xprop"
icons="$(xprop -len 1000000 -id "$wid" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ' || true)"
echo "_NET_WM_ICON sizes: $icons"
class="$(sed -n 's/^WM_CLASS(STRING) = "\(.*\)", "\(.*\)"$/\2/p' "$scratch/xprop")"
check "WM_CLASS class \"$class\" matches the entry (${entry_class:-$file_id})" test "$class" = "${entry_class:-$file_id}"
min="$(sed -n 's/.*program specified minimum size: \(.*\)$/\1/p' "$scratch/xprop")"
max="$(sed -n 's/.*program specified maximum size: \(.*\)$/\1/p' "$scratch/xprop")"
check "main window: minimum size ($min) equals maximum size ($max)" test -n "$min" -a "$min" = "$max"
check "main window: openbox allows no maximise" bash -c "grep -q _NET_WM_ACTION_CLOSE '$scratch/xprop' && ! grep -q _NET_WM_ACTION_MAXIMIZE '$scratch/xprop'"
d="$(decorations "$scratch/xprop")" f="$(functions "$scratch/xprop")"
check "main window: minimise, no maximise, not resizable (Motif functions ${f:-none}, decorations ${d:-none})" \
  test -n "$d" -a $(( ${d:-0} & (MAXIMISE | RESIZE_HANDLES) )) -eq 0 -a $(( ${d:-0} & MINIMISE )) -ne 0 \
    -a $(( ${f:-0} & (F_RESIZE | F_MAXIMISE) )) -eq 0
check "window icon at 16, 32, 48, 64, 128 and 256 pixels" \
  test "$icons" = "Icon (16 x 16) Icon (32 x 32) Icon (48 x 48) Icon (64 x 64) Icon (128 x 128) Icon (256 x 256) "
check "the game runs on and said nothing" bash -c "kill -0 $game && ! test -s '$scratch/x11.err'"
[ -s "$scratch/x11.err" ] && sed 's/^/  stderr: /' "$scratch/x11.err"
kill $game; wait $game 2>/dev/null || true

# Starts the driver on a platform (xcb or wayland), lets its browser start (polls at most TRIES
# times), asks for a maximise and checks the main window is unchanged and still one window.
maximise_main_window() {
  start_driver "$1"
  wait_until "$2" browser_started || true
  sleep 1
  echo "$(ask maximise)"; sleep 1
  local state; state="$(ask state)"; echo "$state"
  check "main window: one native window, still normal and 392x535 after a maximise request" \
    bash -c "[[ '$state' == *'states=0 size=392x535 surfaces=1 view=1' ]]"
}

echo "== X11: $driver (maximise and the lose dialog)"
maximise_main_window xcb 100
echo "$(ask lose)"
wait_until 100 bash -c "xdotool search --pid $driver_pid --name '^Oops!\$' >/dev/null" || true
sleep 0.5
before="$(ask dialog)"; echo "$before"
dialog="$(sed -n 's/^dialog wid=\([0-9]*\) .*/\1/p' <<<"$before")"
xprop -id "${dialog:-0}" WM_NAME WM_NORMAL_HINTS _NET_WM_ALLOWED_ACTIONS _MOTIF_WM_HINTS >"$scratch/xprop-dialog" 2>&1 || true
cat "$scratch/xprop-dialog"
check "lose dialog: openbox allows close and no maximise" bash -c "grep -q _NET_WM_ACTION_CLOSE '$scratch/xprop-dialog' \
  && ! grep -q _NET_WM_ACTION_MAXIMIZE '$scratch/xprop-dialog'"
d="$(decorations "$scratch/xprop-dialog")" f="$(functions "$scratch/xprop-dialog")"
check "lose dialog: a title bar with Close only, not resizable (Motif functions ${f:-none}, decorations ${d:-none})" \
  test -n "$d" -a $(( ${d:-0} & (MINIMISE | MAXIMISE | RESIZE_HANDLES) )) -eq 0 -a $(( ${d:-0} & TITLE )) -ne 0 \
    -a $(( ${f:-0} & (F_RESIZE | F_MAXIMISE) )) -eq 0
dmin="$(sed -n 's/.*program specified minimum size: \(.*\)$/\1/p' "$scratch/xprop-dialog")"
dmax="$(sed -n 's/.*program specified maximum size: \(.*\)$/\1/p' "$scratch/xprop-dialog")"
check "lose dialog: minimum size ($dmin) equals maximum size ($dmax)" test -n "$dmin" -a "$dmin" = "$dmax"
echo "$(ask maximise)"; sleep 1
after="$(ask dialog)"; echo "$after"
check "lose dialog: unchanged by a maximise request" bash -c "[[ '$before' == *'states=0 '* && '$after' == '$before' ]]"
stop_driver
kill $openbox_pid 2>/dev/null || true
unset DISPLAY

# ---------------------------------------------------------------- Wayland: weston, headless
weston --backend=headless-backend.so --socket=qex-desktop --idle-time=0 --width=1280 --height=1024 \
  --log="$scratch/weston.log" >/dev/null 2>&1 &
wait_until 100 test -S "$XDG_RUNTIME_DIR/qex-desktop" || { echo "weston did not start" >&2; cat "$scratch/weston.log" >&2; exit 1; }
export WAYLAND_DISPLAY=qex-desktop

toplevel_requests() { # log: the toplevels' requests and every error, in order
  grep -E -- '-> xdg_(surface@[0-9]+\.get_toplevel|toplevel@[0-9]+\.(set_min_size|set_max_size|set_app_id|set_title|set_maximized|unset_maximized|destroy))|xdg_toplevel@[0-9]+\.configure\(|error|Protocol' "$1" \
    | sed 's/^\[ *[0-9.]*\] *//' || true
}

echo "== Wayland (weston $(weston --version | cut -d' ' -f2), headless): $program"
served_before=$(ad_page_requests)
WAYLAND_DEBUG=1 QT_QPA_PLATFORM=wayland "$program" >"$scratch/wl.out" 2>"$scratch/wl.err" &
game=$!
wait_until 600 browser_started && sleep 2 || true
check "the browser started" browser_started
wait_until 100 ad_page_served $((served_before + 1)) || true
check "the pane's browser asked for the ad page ($(($(ad_page_requests) - served_before)) times)" \
  ad_page_served $((served_before + 1))
alive=0; kill -0 $game 2>/dev/null && alive=1
kill $game 2>/dev/null; wait $game 2>/dev/null || true
toplevel_requests "$scratch/wl.err" >"$scratch/wl.requests"
cat "$scratch/wl.requests"
check "one xdg_toplevel from start to end, never destroyed" \
  test "$(grep -c 'get_toplevel' "$scratch/wl.requests")" -eq 1 -a "$(grep -c '\.destroy()' "$scratch/wl.requests")" -eq 0
min="$(grep -o 'set_min_size([0-9, ]*)' "$scratch/wl.requests" | tail -n1 | tr -dc '0-9,')"
max="$(grep -o 'set_max_size([0-9, ]*)' "$scratch/wl.requests" | tail -n1 | tr -dc '0-9,')"
check "main window: set_min_size ($min) equals set_max_size ($max)" test -n "$min" -a "$min" = "$max"
check "app id is the entry's file id ($file_id)" grep -q "set_app_id(\"$file_id\")" "$scratch/wl.requests"
check "no protocol error, the game ran until stopped" bash -c "test $alive -eq 1 && ! grep -Eq 'error|Protocol' '$scratch/wl.requests'"
grep -v '^\[' "$scratch/wl.err" | grep -v '^ ' | sed 's/^/  stderr: /' || true

echo "== Wayland: $driver (maximise and the lose dialog)"
export WAYLAND_DEBUG=1
maximise_main_window wayland 600
echo "$(ask lose)"
wait_until 100 bash -c "[ \$(grep -c -- '-> xdg_surface@[0-9]*\.get_toplevel' '$scratch/driver.err') -ge 2 ]" || true
sleep 0.5
before="$(ask dialog)"; echo "$before"
echo "$(ask maximise)"; sleep 1
after="$(ask dialog)"; echo "$after"
check "lose dialog: unchanged by a maximise request" bash -c "[[ '$before' == *'states=0 '* && '$after' == '$before' ]]"
alive=0; kill -0 $driver_pid 2>/dev/null && alive=1
echo "$(ask exit)"
exited=1; wait_until 100 bash -c "! kill -0 $driver_pid 2>/dev/null" || exited=0
exit_status=0; wait "$driver_pid" 2>/dev/null || exit_status=$?
check "Game > Exit ends the driver at once, with status 0 ($exit_status)" test $exited -eq 1 -a $exit_status -eq 0
stop_driver
unset WAYLAND_DEBUG
toplevel_requests "$scratch/driver.err" >"$scratch/driver.requests"
cat "$scratch/driver.requests"
check "each toplevel destroyed once, at exit" bash -c "test \$(grep -c '\.destroy()' '$scratch/driver.requests') -eq 2 && \
  tail -n2 '$scratch/driver.requests' | grep -c '\.destroy()' | grep -qx 2"
check "two toplevels (window, dialog), each with set_min_size equal to set_max_size" \
  bash -c "test \$(grep -c get_toplevel '$scratch/driver.requests') -eq 2 && \
    diff <(grep -o 'set_min_size.*' '$scratch/driver.requests' | tr -dc '0-9,\n' | sort -u) \
         <(grep -o 'set_max_size.*' '$scratch/driver.requests' | tr -dc '0-9,\n' | sort -u) >/dev/null"
check "each maximise request withdrawn, none granted" bash -c "test \$(grep -c '\.set_maximized()' '$scratch/driver.requests') -eq 2 && \
  test \$(grep -c 'unset_maximized()' '$scratch/driver.requests') -eq 2"
check "no protocol error, the driver ran until stopped" bash -c "test $alive -eq 1 && ! grep -Eq 'error|Protocol' '$scratch/driver.requests'"

echo "== $failures failed"
[ $failures -eq 0 ]
