#!/usr/bin/env bash
# The web page's figures (bench/web/bench.mjs) against the site built by tools/web.sh, in
# headless Chromium as a phone, with the fake camera filming a marker.
#   tools/web-bench.sh [MINUTES]   (the memory run on the scan screen; 2 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/web.sh --build-only
node_dir=build-web/node
if [ ! -d "$node_dir/node_modules/playwright-core" ]; then
    mkdir -p "$node_dir"
    [ -f "$node_dir/package.json" ] || echo '{ "private": true }' >"$node_dir/package.json"
    (cd "$node_dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --no-audit --no-fund --silent playwright-core@1)
fi
mkdir -p build-web/bench
ffmpeg -v error -y -f lavfi -i color=c=0x808080:s=1280x720:r=30 -i scene/assets/markers/Marker03.png \
    -filter_complex "[1]scale=-1:400[m];[0][m]overlay=(W-w)/2:(H-h)/2" -frames:v 15 -pix_fmt yuv420p build-web/bench/camera.y4m
MV_WEB_NODE=$node_dir MV_WEB_SITE=build-web/site MV_WEB_CAMERA=build-web/bench/camera.y4m node bench/web/bench.mjs "$@"
