#!/usr/bin/env bash
# The browser camera's and media's tests in headless Chromium (tests/web/camera, tests/web/media)
# and, with --bench, the camera's figures (bench/web/camera_bench.mjs): builds the tracker's
# worker module and the media test's module with emscripten into build-wasm/ (the libraries
# from tools/wasm-deps.sh), Playwright's client from npm into build-webtest/ (never a browser:
# Debian's chromium is used), and runs them with node's test runner. Chromium reserves far more
# address space than it uses: do not run it under `ulimit -v`.
#
#   tools/web-camera.sh [--bench] [NATIVE_BUILD]   (default build/, for the bench's native twin)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=0
if [ "${1:-}" = --bench ]; then bench=1; shift; fi
native_build=${1:-build}
for tool in emcc chromium ffmpeg node npm; do
    command -v "$tool" >/dev/null || { echo "tools/web-camera.sh: no $tool here: the browser tests are skipped"; exit 0; }
done
if [ ! -x tools/wasm-deps.sh ]; then
    echo "tools/web-camera.sh: this tree has no WebAssembly build (tools/wasm-deps.sh): the browser tests are skipped"
    exit 0
fi
rc=0
tools/wasm-deps.sh || rc=$?
[ "$rc" -eq 3 ] && exit 0
[ "$rc" -eq 0 ] || { echo "tools/web-camera.sh: the WebAssembly libraries could not be built" >&2; exit 1; }
export NODE_PATH=/usr/share/nodejs
dir=build-wasm
if [ ! -f "$dir/CMakeCache.txt" ]; then
    emcmake cmake --no-warn-unused-cli -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DMV_BENCH=OFF -DMV_WINDOW=OFF \
        -DMV_FFMPEG=OFF -DMV_CURL=OFF -DMV_CONTENT_SERVER=OFF -DMV_VISION=ON >"$dir.configure.log" 2>&1 ||
        { tail -n 30 "$dir.configure.log" >&2; exit 1; }
    mv "$dir.configure.log" "$dir/configure.log"
fi
cmake --build "$dir" -j 6 --target mv-tracker mv-media-probe -- --no-print-directory >"$dir/web-camera.log" 2>&1 ||
    { grep -E -A3 'error' "$dir/web-camera.log" | head -n 40 >&2; exit 1; }
if [ ! -d build-webtest/node_modules/playwright-core ]; then
    mkdir -p build-webtest
    (cd build-webtest && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --no-audit --no-fund --silent playwright-core@1 >/dev/null)
fi
export MV_WASM_BUILD=$PWD/$dir MV_PLAYWRIGHT=$PWD/build-webtest/node_modules
if [ "$bench" -eq 1 ]; then
    cmake --build "$native_build" -j 6 --target mv_web_tracker_native -- --no-print-directory >/dev/null
    exec node bench/web/camera_bench.mjs "$native_build"
fi
exec node --test tests/web/camera/camera_test.mjs tests/web/media/media_test.mjs
