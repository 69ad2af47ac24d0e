#!/usr/bin/env bash
# Builds the Release Debian packages in build/package, the game's and the site's, and checks them
# the way a distribution would: lintian must report no error or warning on either, the game's
# desktop entry and AppStream data must validate, and once installed without recommended
# packages the game must start and keep running, and the site's program must answer with its
# manual page in place. The packages are removed again at the end. Needs root or sudo (it installs the
# package); run scripts/install-deps.sh first on a fresh machine.
#
#   scripts/check-package.sh        (BUILD_DIR=... to build elsewhere than build/package)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/package}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

step() { printf '\n== %s\n' "$*"; }
checked=()

step "Building the Release package in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DQEX_BUILD_BENCHMARKS=OFF -DQEX_BUILD_TOOLS=OFF -DQEX_BUILD_SITE=ON >/dev/null
cmake --build "$build" --parallel "${JOBS:-2}" --target package
shopt -s nullglob
debs=("$build"/qex-hangman_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "expected one qex-hangman .deb in $build, found ${#debs[@]}" >&2; exit 1; }
deb="${debs[0]}"
site_debs=("$build"/qex-hangman-site_*.deb)
[ ${#site_debs[@]} -eq 1 ] || { echo "expected one qex-hangman-site .deb in $build, found ${#site_debs[@]}" >&2; exit 1; }
site_deb="${site_debs[0]}"
version="$(dpkg-deb -f "$deb" Version)"
echo "built $deb"
echo "built $site_deb"

for package in "$deb" "$site_deb"; do
  step "lintian $(basename "$package")"
  # Tags go to stdout; stderr carries lintian's own complaints, such as about running as root.
  errors="$(mktemp)"
  status=0
  report="$(lintian --fail-on error,warning "$package" 2>"$errors")" || status=$?
  [ -z "$report" ] || printf '%s\n' "$report"
  if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
    cat "$errors" >&2
    echo "FAILED: lintian could not check the package (status $status)" >&2
    exit 1
  fi
  rm -f "$errors"
  if [ "$status" -ne 0 ] || grep -qE '^[EW]: ' <<<"$report"; then
    echo "FAILED: lintian reports errors or warnings" >&2
    exit 1
  fi
  checked+=("lintian $(basename "$package"): no E: or W: tags")
done

step "Desktop entry and AppStream data as packaged"
unpacked="$(mktemp -d)"
runtime="$(mktemp -d)"
log="$(mktemp)"
installed=0
cleanup() {
  rm -rf "$unpacked" "$runtime" "$log"
  if [ "$installed" -eq 1 ]; then
    step "Removing the package"
    $sudo apt-get remove -y -qq qex-hangman qex-hangman-site >/dev/null && echo "removed qex-hangman qex-hangman-site"
  fi
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop="$(echo "$unpacked"/usr/share/applications/*.desktop)"
metainfo="$(echo "$unpacked"/usr/share/metainfo/*.metainfo.xml)"
# Hints are advice, such as that a game which teaches is listed under both menus.
validation="$(desktop-file-validate "$desktop" 2>&1 || true)"
[ -z "$validation" ] || printf '%s\n' "$validation"
if [ -n "$validation" ] && grep -qvE ': hint: ' <<<"$validation"; then
  echo "FAILED: desktop-file-validate $(basename "$desktop")" >&2
  exit 1
fi
checked+=("desktop-file-validate $(basename "$desktop"): no errors or warnings")
appstreamcli validate --no-net "$metainfo"
checked+=("appstreamcli validate --no-net $(basename "$metainfo"): valid")

step "Installing without recommended packages"
install_package() {
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" "$site_deb"
}
installed=1
if ! install_package; then
  $sudo apt-get update -qq
  install_package
fi
status="$(dpkg-query -W -f='${Status} ${Version}' qex-hangman)"
[ "$status" = "install ok installed $version" ] || { echo "FAILED: dpkg says '$status'" >&2; exit 1; }
checked+=("apt-get install --no-install-recommends: $status")
site_status="$(dpkg-query -W -f='${Status} ${Version}' qex-hangman-site)"
[ "$site_status" = "install ok installed $version" ] || { echo "FAILED: dpkg says '$site_status'" >&2; exit 1; }
checked+=("apt-get install --no-install-recommends qex-hangman-site: $site_status")

step "/usr/bin/qex-hangman-site --help, its manual page and units"
/usr/bin/qex-hangman-site --help | grep -q rotate-key
man -w qex-hangman-site >/dev/null
for unit in qex-hangman-site.service qex-hangman-site@.service; do
  [ -f "/lib/systemd/system/$unit" ] || { echo "FAILED: /lib/systemd/system/$unit is missing" >&2; exit 1; }
done
checked+=("qex-hangman-site --help, man qex-hangman-site ($(man -w qex-hangman-site)), both units in /lib/systemd/system")

program=/usr/games/qex-hangman
step "$program --version"
"$program" --version | tee "$log"
grep -qF "$version" "$log" || { echo "FAILED: --version does not print $version" >&2; exit 1; }
checked+=("$program --version prints $version")
man -w qex-hangman >/dev/null
checked+=("man qex-hangman finds $(man -w qex-hangman)")

step "Starting $program headless"
chmod 700 "$runtime"
env_vars=(QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime")
# The ad pane's browser will not run as root inside its sandbox.
[ "$(id -u)" -ne 0 ] || env_vars+=(QTWEBENGINE_DISABLE_SANDBOX=1)
env "${env_vars[@]}" "$program" >"$log" 2>&1 &
pid=$!
sleep 5
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid" && rc=0 || rc=$?
  echo "FAILED: $program exited within 5 seconds (status $rc); its output:" >&2
  cat "$log" >&2
  exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null || true
checked+=("$program (offscreen) still running after 5 seconds")

trap - EXIT
cleanup
checked+=("apt-get remove qex-hangman qex-hangman-site")

step "Checked"
printf '  ok  %s\n' "${checked[@]}"
