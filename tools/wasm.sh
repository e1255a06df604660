#!/usr/bin/env bash
# The headless core in WebAssembly: builds the engine, the app, the simulated platform, the
# session, the drawing, the marker tracker (on OpenCV built for WebAssembly) and the scenario
# runner with Debian's emscripten (cmake/Wasm.cmake), replays every scenario in tests/scenarios/ and the
# tour under node, and compares each trace (and exit code) byte for byte with the native run of
# the same script. Fails on any difference, printing the first differing line of each file.
# Then prints two figures: the one-minute scenario's time under node against native in the same
# run (and the longest of the replayed scripts'), and the size of the WebAssembly core.
#
#   tools/wasm.sh [NATIVE_BUILD]   (default build/; ./test builds it first)
#
# Its libraries come from tools/wasm-deps.sh (once, into build-wasm-deps/); where emscripten
# cannot be installed it says so in one line and succeeds. Everything else it makes is in
# build-wasm/.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/traces.sh
native_build=${1:-build}
dir=build-wasm
jobs=$(nproc)
# node's own heap, and the program's memory (cmake/Wasm.cmake caps it at 2 GB), for each run.
node_heap_mb=512

rc=0
tools/wasm-deps.sh || rc=$?
if [ "$rc" -eq 3 ]; then
    exit 0 # (it said why, in one line)
elif [ "$rc" -ne 0 ]; then
    echo "tools/wasm.sh: the WebAssembly libraries could not be built (tools/wasm-deps.sh, exit $rc)" >&2
    exit 1
fi
# Emscripten's tools run on Debian's node modules whichever node comes first in PATH.
export NODE_PATH=/usr/share/nodejs

if [ ! -f "$native_build/CMakeCache.txt" ]; then
    echo "tools/wasm.sh: no native build in $native_build (configure and build it first)" >&2
    exit 2
fi
cmake --build "$native_build" -j "$jobs" --target moonvale-ar mv_math_bits -- --no-print-directory >/dev/null

# No window, no FFmpeg, no sockets and no modules: the SDL layer, the video decoder and the
# desktop app stay out (the drawing is the software renderer's); the content server answers in process; the tracker is linked in.
echo "== wasm: build ($dir)"
emcmake cmake --no-warn-unused-cli -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DMV_BENCH=OFF \
    -DMV_WINDOW=OFF -DMV_FFMPEG=OFF -DMV_CURL=OFF -DMV_CONTENT_SERVER=OFF -DMV_VISION=ON >"$dir.configure.log" 2>&1 ||
    { tail -n 30 "$dir.configure.log" >&2; exit 1; }
mv "$dir.configure.log" "$dir/configure.log"
cmake --build "$dir" -j "$jobs" --target moonvale-ar mv_math_bits -- --no-print-directory >"$dir/build.log" 2>&1 ||
    { grep -E -A3 'error' "$dir/build.log" | head -n 40 >&2; exit 1; }
program=$dir/moonvale-ar.js
# node 18 and later fetch the .wasm with their own fetch unless told not to, and fail on a path.
node_run=(node --no-experimental-fetch --max-old-space-size="$node_heap_mb" --stack-size=4000 "$program")

# Scenarios that film a clip for the marker tracker need FFmpeg: skipped, each with a line,
# and counted.
scripts=() skipped=()
while IFS= read -r f; do
    if grep -Eq '^[[:space:]]*camera-file([[:space:]]|$)' "$f"; then
        skipped+=("$f")
        echo "== wasm: skipped $f (a camera clip: the WebAssembly build has no FFmpeg)"
    else
        scripts+=("$f")
    fi
done < <(echo scene/tour.scn; find tests/scenarios -name '*.scn' | LC_ALL=C sort) # the longest first

out=$dir/traces
rm -rf "$out"
mkdir -p "$out/native" "$out/wasm"
# One run: its trace, then its exit code as the last line, so a differing verdict shows too;
# its time in seconds beside it.
replay() { # replay KIND SCRIPT COMMAND...
    local kind=$1 script=$2
    shift 2
    local file=$out/$kind/${script//\//_}.trace
    local rc=0 start end
    start=$(date +%s%N)
    "$@" --scenario "$script" --trace >"$file" 2>"$file.err" || rc=$?
    end=$(date +%s%N)
    echo "exit $rc" >>"$file"
    echo $(((end - start) / 1000000)) >"$file.ms"
}
export -f replay
export out

printf '%s\n' "${scripts[@]}" | xargs -P "$jobs" -I{} bash -c 'replay native "$1" "$2"' _ {} "$native_build/moonvale-ar"
start=$(date +%s.%N)
printf '%s\n' "${scripts[@]}" | xargs -P "$jobs" -I{} bash -c 'replay wasm "$@"' _ {} "${node_run[@]}"
end=$(date +%s.%N)
# The engine's trigonometry as bits, compared like a trace.
"$native_build/tests/mv_math_bits" >"$out/native/math-bits.trace"
node --no-experimental-fetch "$dir/tests/mv_math_bits.js" >"$out/wasm/math-bits.trace"

differing=0
mv_compare_traces wasm "$out/native" native "$out/wasm" wasm "${scripts[@]}"
printf '== wasm: %d scripts replayed under node in %.1f s on %d cores; %d differing traces, %d skipped\n' \
    "${#scripts[@]}" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$jobs" "$differing" "${#skipped[@]}"

# Speed, one run at a time, the best of seven (the machine may be busy): the one-minute
# scenario (bench/app_bench.cpp's: splash, terms, a tap, the menu), its frames alone (an
# hour's run of the same less the one-minute one) and the longest-running script above.
# Natively the wall time of the run less that of a script with nothing in it; under node the
# time from the program's start to its exit (tools/wasm-time.js: node's own start and the
# compiling of the WebAssembly left out) less the same for the empty script. node compiles a
# function quickly at its first call and optimises the hot ones later, so a short run is
# mostly first calls; the same is also timed with all of it compiled optimised beforehand.
timing=$dir/timing
mkdir -p "$timing"
printf 'launch\nwait 11.1\ntap userTermUI.btn[1]\nwait 48.9\n' >"$timing/one-minute.scn"
printf 'launch\nwait 11.1\ntap userTermUI.btn[1]\nwait 3588.9\n' >"$timing/an-hour.scn"
printf '# nothing\n' >"$timing/empty.scn"
longest=$(for f in "${scripts[@]}"; do
    [ "$(tail -n 1 "$out/wasm/${f//\//_}.trace")" = "exit 0" ] && echo "$(cat "$out/native/${f//\//_}.trace.ms") $f"
done | sort -n | tail -n 1 | cut -d' ' -f2)
native_ms() { # native_ms SCRIPT: the shortest wall time of seven runs, in ms
    local i start end
    for i in 1 2 3 4 5 6 7; do
        start=$(date +%s%N)
        "$native_build/moonvale-ar" --scenario "$1" >/dev/null 2>&1 || true
        end=$(date +%s%N)
        echo $(((end - start) / 10000))
    done | sort -n | head -n 1 | awk '{ printf "%.2f", $1 / 100 }'
}
wasm_ms() { # wasm_ms SCRIPT [NODE OPTIONS...]: the shortest run of seven under node, in ms
    local script=$1 i
    shift
    rm -f "$timing/runs"
    for i in 1 2 3 4 5 6 7; do
        node --no-experimental-fetch --max-old-space-size="$node_heap_mb" --stack-size=4000 "$@" tools/wasm-time.js \
            "$timing/runs" "$program" --scenario "$script" >/dev/null 2>&1 || true
    done
    sort -n "$timing/runs" | head -n 1
}
eager=(--no-liftoff --no-wasm-lazy-compilation)
n0=$(native_ms "$timing/empty.scn") w0=$(wasm_ms "$timing/empty.scn") e0=$(wasm_ms "$timing/empty.scn" "${eager[@]}")
n1=$(native_ms "$timing/one-minute.scn") w1=$(wasm_ms "$timing/one-minute.scn") e1=$(wasm_ms "$timing/one-minute.scn" "${eager[@]}")
n10=$(native_ms "$timing/an-hour.scn") w10=$(wasm_ms "$timing/an-hour.scn") e10=$(wasm_ms "$timing/an-hour.scn" "${eager[@]}")
nl=$(native_ms "$longest") wl=$(wasm_ms "$longest")
awk -v n0="$n0" -v w0="$w0" -v e0="$e0" -v n1="$n1" -v w1="$w1" -v e1="$e1" -v n10="$n10" -v w10="$w10" -v e10="$e10" \
    -v nl="$nl" -v wl="$wl" -v l="$longest" '
    function line(what, n, w, e) {
        if (n < 0.01) n = 0.01; if (w < 0.01) w = 0.01; if (e < 0.01) e = 0.01
        printf "== wasm: %s: native %.1f ms, node %.1f ms (%.2f of native speed)", what, n, w, n / w
        if (e > 0.01) printf ", compiled optimised first %.1f ms (%.2f)", e, n / e
        printf "\n"
    }
    BEGIN {
        line("the one-minute scenario", n1 - n0, w1 - w0, e1 - e0)
        line("its frames alone (59 minutes more)", n10 - n1, w10 - w1, e10 - e1)
        line("the longest-running script (" l ")", nl - n0, wl - w0, 0)
        printf "== wasm: (the start, an empty script: native %.1f ms of wall time; node %.1f ms from the program'"'"'s start to its exit, %.1f compiled first)\n", n0, w0, e0
    }'

# Size of the core: the program's WebAssembly (engine, app, simulated platform, session,
# harness, marker tracker and OpenCV), raw and gzipped, and its JavaScript loader.
wasm_bytes=$(stat -c %s "$dir/moonvale-ar.wasm")
gz_bytes=$(gzip -9 -c "$dir/moonvale-ar.wasm" | wc -c)
js_bytes=$(stat -c %s "$program")
awk -v r="$wasm_bytes" -v g="$gz_bytes" -v j="$js_bytes" 'BEGIN {
    printf "== wasm: size of the core: %.2f MB of WebAssembly, %.2f MB gzipped (loader %.0f kB)\n", r / 1e6, g / 1e6, j / 1e3 }'
[ "$differing" -eq 0 ]
