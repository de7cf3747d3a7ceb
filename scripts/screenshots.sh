#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Screenshots of the idle view and a product view for docs/, taken from the real station under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
scripts/demo.sh --headless "$OUT"
cp "$OUT/idle.png" docs/idle-view.png
cp "$OUT/product-several-prices.png" docs/product-view.png
# The demo's first product has a campaign price below its sales price; the weighed one its prices per kilogram.
cp "$OUT/product-several-prices.png" docs/discount-view.png
cp "$OUT/product-weighed.png" docs/weighed-view.png
echo "Wrote docs/idle-view.png, docs/product-view.png, docs/discount-view.png and docs/weighed-view.png"
