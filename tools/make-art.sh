#!/usr/bin/env bash
# Regenerates every picture in src/ui/art from its sources there (figure.txt,
# icon.txt, icon-16.txt, icon-32.txt, icon.svg) and from the drawing code in
# tools/artgen, checks the result and redraws docs/icon-sizes.png, the
# launcher icon at the sizes desktops show it.
#
#   tools/make-art.sh                 regenerate and check
#   tools/make-art.sh --preview DIR   also write enlarged previews to DIR
set -euo pipefail

tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$tools")"
art="$root/src/ui/art"

preview=""
if [[ $# -gt 0 ]]; then
    if [[ $1 == --preview && $# -eq 2 ]]; then
        preview="$2"
    else
        echo "usage: $0 [--preview DIR]" >&2
        exit 2
    fi
fi

# One build dir per user and checkout, outside the tree, so nothing
# generated lands in git and two clones never share a CMake cache.
key="$(printf '%s' "$root" | cksum | cut -d' ' -f1)"
build="${TMPDIR:-/tmp}/qex-artgen-$(id -u)-$key"

cmake -S "$tools/artgen" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel >/dev/null

export QT_QPA_PLATFORM=offscreen
# Qt wants a private runtime dir and complains when there is none.
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
    XDG_RUNTIME_DIR="$(mktemp -d)"
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
"$build/artgen" "$art"
# Previews first: they help most when the check fails.
if [[ -n $preview ]]; then
    "$build/artgen" --preview "$art" "$preview"
fi
"$build/artgen" --check "$art"
"$build/artgen" --icon-sheet "$art" "$root/docs/icon-sizes.png"
