#!/usr/bin/env bash
# Usage: run-as-player.sh PROGRAM BROWSER_MODULE -- PYTHON_TEST [ARGS...]
#
# Runs one test of this folder under run-under-bus.sh as an ordinary user, with the pane's
# browser sandboxed, as a player runs the game: QTWEBENGINE_DISABLE_SANDBOX is unset and the
# test is told (QEX_EXPECT_SANDBOX=1) to check that the browser's page runs in Chromium's
# sandbox. Run as root (as CI runs), it makes the user QEX_PLAYER (default qexplayer) if it
# does not exist and copies the program, its browser module (at the same place relative to the
# program) and this folder to a scratch folder that user can read, since the build tree may lie
# where only root reaches. Run as anyone else, it runs as that user, from where things are.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ $# -lt 4 ] || [ "$3" != "--" ]; then
  echo "usage: $0 PROGRAM BROWSER_MODULE -- PYTHON_TEST [ARGS...]" >&2
  exit 2
fi
program=$1 module=$2 test=$4
shift 4

if [ "$(id -u)" -ne 0 ]; then
  exec env -u QTWEBENGINE_DISABLE_SANDBOX QEX_EXPECT_SANDBOX=1 \
    "$here/run-under-bus.sh" "$program" -- "$here/$test" "$@"
fi

player=${QEX_PLAYER:-qexplayer}
for tool in useradd setpriv; do
  command -v "$tool" >/dev/null || { echo "run-as-player: missing $tool" >&2; exit 1; }
done
if ! id -u "$player" >/dev/null 2>&1; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$player"
  echo "run-as-player: made the user $player"
fi

scratch="$(mktemp -d /tmp/qex-player.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
relative="$(realpath --relative-to="$(dirname "$program")" "$module")"
mkdir -p "$scratch/bin"
mkdir -p "$(dirname "$scratch/bin/$relative")"
cp "$program" "$scratch/bin/"
cp "$module" "$scratch/bin/$relative"
mkdir "$scratch/a11y"
cp "$here"/*.py "$here"/*.sh "$here"/*.xml "$scratch/a11y/"
install -d -o "$player" -g "$player" -m 700 "$scratch/home"
chmod -R a+rX "$scratch/bin" "$scratch/a11y" "$(dirname "$scratch/bin/$relative")"

# Only what the runner reads is passed on; everything else starts clean, as a login would.
pass=()
for variable in A11Y_TIMEOUT A11Y_KEEP A11Y_WM A11Y_DISPLAY ORCA_LOG; do
  [ -z "${!variable:-}" ] || pass+=("$variable=${!variable}")
done
echo "run-as-player: running $test as $player ($(id -u "$player")), the browser's sandbox on"
cd "$scratch"
set +e
setpriv --reuid="$player" --regid="$player" --init-groups --inh-caps=-all \
  env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$scratch/home" USER="$player" LOGNAME="$player" \
      LANG=C.UTF-8 QEX_EXPECT_SANDBOX=1 "${pass[@]}" \
      "$scratch/a11y/run-under-bus.sh" "$scratch/bin/$(basename "$program")" -- "$scratch/a11y/$test" "$@"
status=$?
set -e
exit $status
