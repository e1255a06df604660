#!/usr/bin/env bash
# The drawing's row kernels timed natively and under node (WebAssembly SIMD128) by the same
# program, bench/kernels/kernels_timing.cpp: the vector code against the plain loops as each
# build compiles them, and against the same loops with auto-vectorisation off. One table each.
#
#   tools/kernels-bench.sh [ROUNDS]   (default 15)
#
# The native program is built in build/ (configured first if it is not), the WebAssembly one in
# build-wasm-kernels/ with Debian's emscripten (cmake/Wasm.cmake; the drawing alone, so
# tools/wasm-deps.sh's libraries are needed only for their headers), where the row kernels'
# test is run under node first (GoogleTest from libgtest-dev's sources).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-15}
jobs=4
native=build
dir=build-wasm-kernels

if [ ! -f "$native/CMakeCache.txt" ]; then
    cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" -j "$jobs" --target mv_kernels_timing -- --no-print-directory >/dev/null

export NODE_PATH=/usr/share/nodejs
if [ ! -f "$dir/CMakeCache.txt" ]; then
    emcmake cmake --no-warn-unused-cli -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DMV_BENCH=OFF \
        -DMV_WINDOW=OFF -DMV_FFMPEG=OFF -DMV_CURL=OFF -DMV_CONTENT_SERVER=OFF -DMV_VISION=OFF >"$dir.configure.log" 2>&1 ||
        { tail -n 30 "$dir.configure.log" >&2; exit 1; }
    mv "$dir.configure.log" "$dir/configure.log"
fi
cmake --build "$dir" -j "$jobs" --target mv_kernels_timing mv_raster_kernels_test -- --no-print-directory >"$dir/build.log" 2>&1 ||
    { grep -E -A3 'error' "$dir/build.log" | head -n 40 >&2; exit 1; }

# The figures count only for code that gives the plain loops' bytes: SIMD128 checked first.
if ! node --no-experimental-fetch "$dir/tests/mv_raster_kernels_test.js" --gtest_brief=1 >"$dir/raster-kernels.log" 2>&1; then
    echo "tools/kernels-bench.sh: the row kernels on SIMD128 differ from the plain loops ($dir/raster-kernels.log):" >&2
    grep -E 'FAILED|Failure|Expected|Which is' "$dir/raster-kernels.log" | head -n 20 >&2
    exit 1
fi
echo "== SIMD128 gives the plain loops' bytes (tests/unit/raster_kernels_test.cpp under node)"

echo "== natively ($(uname -m))"
"$native/bench/kernels/mv_kernels_timing" "$rounds"
echo "== under node $(node --version) (WebAssembly)"
node --no-experimental-fetch "$dir/bench/kernels/mv_kernels_timing.js" "$rounds"
