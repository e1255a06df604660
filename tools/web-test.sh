#!/usr/bin/env bash
# The browser tests, the last step of ./test: builds the web site (tools/web.sh), installs
# playwright-core from npm into build-web/node/ (the client library alone: the browser is
# Debian's chromium, never one Playwright downloads), makes the fake camera's clips from the
# marker pictures with ffmpeg, and runs the walk through every screen (tests/web/walk.mjs)
# and the table of failure cases (tests/web/failures.mjs) in headless Chromium as a phone.
# Pictures of each step go to build-web/test-out/.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh
mv_ensure_web_packages test
tools/web.sh --build-only

node_dir=build-web/node
mkdir -p "$node_dir"
[ -f "$node_dir/package.json" ] || echo '{ "private": true, "description": "the browser tests client library (tools/web-test.sh)" }' >"$node_dir/package.json"
if [ ! -d "$node_dir/node_modules/playwright-core" ]; then
    echo "== web: npm install playwright-core into $node_dir"
    (cd "$node_dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --no-audit --no-fund --silent playwright-core@1)
fi

out=build-web/test-out
rm -rf "$out"
mkdir -p "$out"
# The camera films Marker03 lying on a grey table, then (the walk swaps the clips between
# loads) Marker09, then the bare table: 1280 x 720 at 30 fps, a second with a sensor's noise
# (a noise-free still picture makes the tracker waver), looped by Chromium.
clip() { # MARKER-or-none OUT
    local marker=()
    [ "$1" = none ] || marker=(-i "scene/assets/markers/$1.png")
    local draw="[0]null[b]"
    [ "$1" = none ] || draw="[1]scale=300:300[m];[0][m]overlay=490:210[b]"
    ffmpeg -v error -y -f lavfi -i color=c=0x808080:s=1280x720:r=30 "${marker[@]}" -filter_complex \
        "$draw;[b]perspective=x0=W*0.2:y0=H*0.12:x1=W*0.8:y1=H*0.12:x2=-W*0.1:y2=H:x3=W*1.1:y3=H:sense=destination,noise=alls=6:allf=t" \
        -frames:v 30 -pix_fmt yuv420p "$2"
}
clip Marker03 "$out/camera.y4m"
clip Marker09 "$out/ticket.y4m"
clip none "$out/wall.y4m"

export MV_WEB_NODE=$node_dir MV_WEB_SITE=build-web/site
rc=0
echo "== web: the walk"
node tests/web/walk.mjs "$out/camera.y4m" "$out/ticket.y4m" "$out/wall.y4m" "$out/walk" || rc=1
echo "== web: failure cases"
node tests/web/failures.mjs "$out/camera.y4m" "$out/failures" || rc=1
exit $rc
