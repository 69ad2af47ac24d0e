#!/usr/bin/env bash
# Installs the build into a scratch prefix and validates what the desktop will read.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
id=example.qexhangman.QexHangman
test -x "$prefix/games/qex-hangman"
# With the ad pane, its browser module goes beside the program's libraries.
if grep -q '^QEX_WITH_AD_PANE:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
  find "$prefix" -path '*/qex-hangman/qex-adbrowser.so' | grep -q .
fi
for size in 16 32 48 64 128 256; do
  file "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "$size x $size"
done
test -s "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml"
echo "installed files validate"
