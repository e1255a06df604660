#!/usr/bin/env bash
# The app on a phone's processor: cross-builds the headless app for arm64 (cmake/aarch64.cmake),
# replays every scenario in tests/scenarios/ and the tour under user-mode emulation, and compares
# each trace (and exit code) byte for byte with the host's run of the same script. Fails on any
# difference, printing the first differing line of each file.
#
#   tools/arm64.sh [HOST_BUILD [SECOND_HOST_BUILD]]   (default build/; ./test builds it first)
#
# With a second host build (./test passes its clang build) that build's traces are compared with
# the first's too: the same script gives the same trace whichever compiler built the app.
#
# Installs what it needs (tools/setup.sh: MV_ARM64_PACKAGES); where they cannot be installed
# it says so in one line and succeeds. Everything it makes is in build-arm64/.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh
source tools/traces.sh
host_build=${1:-build}
second_build=${2:-}
dir=build-arm64
jobs=$(nproc)

if ! mv_ensure_arm64_packages; then
    echo "== arm64 skipped: the cross compiler, qemu-user-static or the arm64 libraries cannot be installed here"
    exit 0
fi
# The host's side of the comparison (up to date in a moment when ./test has just built it).
for b in "$host_build" $second_build; do
    if [ ! -f "$b/CMakeCache.txt" ]; then
        echo "tools/arm64.sh: no host build in $b (configure and build it first)" >&2
        exit 2
    fi
    cmake --build "$b" -j "$jobs" --target moonvale-ar mv_math_bits -- --no-print-directory >/dev/null
done

# The drawing (SDL) is in, so the tour's pictures are made; FFmpeg and OpenCV are not, so the
# desktop app and marker tracking from camera pictures are left out.
echo "== arm64: cross build ($dir)"
cmake --no-warn-unused-cli -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMV_BENCH=OFF -DMV_FFMPEG=OFF -DMV_VISION=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target moonvale-ar mv_math_bits mv_raster_kernels_test -- --no-print-directory >/dev/null

# The drawing's row kernels on NEON against the plain loops: the same bytes at every tail width
# (tests/unit/raster_kernels_test.cpp, the drawing alone).
kernels_rc=0
qemu-aarch64-static -L / "$dir/tests/mv_raster_kernels_test" >"$dir/raster-kernels.log" 2>&1 || kernels_rc=$?
if [ "$kernels_rc" -eq 0 ]; then
    echo "== arm64: the row kernels on NEON give the plain loops' bytes ($(grep -c '^\[       OK' "$dir/raster-kernels.log") tests)"
else
    echo "== arm64: the row kernels' test FAILED under emulation ($dir/raster-kernels.log):"
    grep -E 'FAILED|Failure|Expected|Which is' "$dir/raster-kernels.log" | head -n 20
fi

# Scenarios that film the room for the marker tracker need OpenCV: skipped, and counted.
scripts=() skipped=()
while IFS= read -r f; do
    if grep -Eq '^[[:space:]]*(ar[[:space:]]+vision|camera-file)([[:space:]]|$)' "$f"; then
        skipped+=("$f")
    else
        scripts+=("$f")
    fi
done < <(echo scene/tour.scn; find tests/scenarios -name '*.scn' | LC_ALL=C sort) # the longest first
for f in "${skipped[@]}"; do
    echo "== arm64: skipped $f (camera pictures: the arm64 build has no OpenCV)"
done

out=$dir/traces
rm -rf "$out"
mkdir -p "$out/x86-64" "$out/arm64" "$out/second"
# One run: its trace, then its exit code as the last line, so a differing verdict shows too.
replay() { # replay ARCH SCRIPT COMMAND...
    local arch=$1 script=$2
    shift 2
    local file=$out/$arch/${script//\//_}.trace
    local rc=0
    "$@" --scenario "$script" --trace >"$file" 2>"$file.err" || rc=$?
    echo "exit $rc" >>"$file"
}
export -f replay
export out
qemu=$(command -v qemu-aarch64-static)

printf '%s\n' "${scripts[@]}" | xargs -P "$jobs" -I{} bash -c 'replay x86-64 "$1" "$2"' _ {} "$host_build/moonvale-ar"
start=$(date +%s.%N)
printf '%s\n' "${scripts[@]}" | xargs -P "$jobs" -I{} bash -c 'replay arm64 "$1" "$2" -L / "$3"' _ {} "$qemu" "$dir/moonvale-ar"
end=$(date +%s.%N)
if [ -n "$second_build" ]; then
    printf '%s\n' "${scripts[@]}" | xargs -P "$jobs" -I{} bash -c 'replay second "$1" "$2"' _ {} "$second_build/moonvale-ar"
fi
# The engine's trigonometry as bits, compared like a trace.
"$host_build/tests/mv_math_bits" >"$out/x86-64/math-bits.trace"
"$qemu" -L / "$dir/tests/mv_math_bits" >"$out/arm64/math-bits.trace"
if [ -n "$second_build" ]; then "$second_build/tests/mv_math_bits" >"$out/second/math-bits.trace"; fi

differing=0
mv_compare_traces arm64 "$out/x86-64" x86-64 "$out/arm64" arm64 "${scripts[@]}"
if [ -n "$second_build" ]; then mv_compare_traces arm64 "$out/x86-64" x86-64 "$out/second" "$second_build" "${scripts[@]}"; fi
printf '== arm64: %d scripts replayed under emulation in %.1f s on %d cores; %d differing traces%s, %d skipped\n' \
    "${#scripts[@]}" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$jobs" "$differing" \
    "${second_build:+ (arm64 and $second_build against $host_build)}" "${#skipped[@]}"
[ "$differing" -eq 0 ] && [ "$kernels_rc" -eq 0 ]
