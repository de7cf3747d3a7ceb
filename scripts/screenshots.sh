#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The screenshots in docs/ of the designed window and of kiosk mode, taken from the real station under Xvfb
# (scripts/demo.sh --headless), without their metadata, and quantised where pngquant is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
scripts/demo.sh --headless "$OUT"

# docs/ name : demo.sh's name. The demo's first product has a campaign price below its sales price; the weighed
# one its prices per kilogram.
SHOTS=(
  idle-view:idle product-view:product-several-prices discount-view:product-several-prices
  weighed-view:product-weighed
  kiosk-800x480-product:kiosk-800x480-product kiosk-1366x768-product:kiosk-1366x768-product
  kiosk-1920x1080-product:kiosk-1920x1080-product kiosk-1080x1920-product:kiosk-1080x1920-product
  kiosk-1920x1080-campaign:kiosk-1920x1080-campaign kiosk-1080x1920-not-found:kiosk-1080x1920-not-found
  kiosk-1920x1080-weighed:kiosk-1920x1080-weighed
  kiosk-picture-1920x1080:kiosk-picture-1920x1080 kiosk-picture-800x480:kiosk-picture-800x480
  kiosk-lastknown-1920x1080:kiosk-lastknown-1920x1080 kiosk-lastknown-800x480:kiosk-lastknown-800x480
)
for pair in "${SHOTS[@]}"; do
  doc="docs/${pair%%:*}.png"
  convert "$OUT/${pair#*:}.png" -strip "$doc"
  # A flat window takes a palette without a visible change; pngquant leaves a file it cannot shrink.
  if command -v pngquant >/dev/null; then
    pngquant --force --skip-if-larger --quality 85-100 --strip --output "$doc" -- "$doc" || true
  fi
  echo "Wrote $doc"
done
