#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the bitmap icon from sorvelin.svg (needs rsvg-convert, package librsvg2-bin).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v rsvg-convert >/dev/null || { echo "make-icon.sh: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2; exit 1; }
tmp=$(mktemp "$here/.sorvelin-256.XXXXXX.png")
trap 'rm -f "$tmp"' EXIT
rsvg-convert --width 256 --height 256 --format png --output "$tmp" "$here/sorvelin.svg"
chmod 0644 "$tmp"
mv "$tmp" "$here/sorvelin-256.png"
trap - EXIT
ls -l "$here/sorvelin-256.png"
