#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the picture maker and redraws the idle picture and the logo into src/MainForm/resources.
# Usage: tools/pictures/make-pictures.sh [preview.png]   (the preview shows both as the window does)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="$repo/build-pictures"
out="$repo/src/MainForm/resources"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" >/dev/null

mkdir -p "$out"
args=("$out")
if [[ $# -ge 1 ]]; then
    args+=(--preview "$1")
fi
QT_QPA_PLATFORM=offscreen "$build/make_pictures" "${args[@]}"
ls -l "$out/idle.png" "$out/logo.png"
