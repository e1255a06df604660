# Shared by ./run and ./test: installs the Debian packages the build needs when any is
# missing, then configures and builds one build folder. Sourced, not run.

MV_PACKAGES=(cmake g++ make pkg-config libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev libcurl4-openssl-dev libcpp-httplib-dev libcli11-dev clang libclang-rt-14-dev
             libpng-dev libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev fonts-dejavu-core
             libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
             libopencv-dev)
# What the app runs: xdg-open opens the shop and live links in the browser.
MV_PACKAGES+=(xdg-utils)

# Only the tests need these: the desktop window test runs the app under its own X server
# and clicks it with xdotool (it is skipped without them).
MV_TEST_PACKAGES=(xvfb xdotool)

# mv_ensure_packages [test]: with "test", the test-time packages too.
mv_ensure_packages() {
    local missing=()
    local wanted=("${MV_PACKAGES[@]}")
    [ "${1:-}" = test ] && wanted+=("${MV_TEST_PACKAGES[@]}")
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# mv_build DIR [cmake options...]: every target (the app, tests, benchmarks).
mv_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)" -- --no-print-directory
}

# mv_build_app DIR [cmake options...]: the app alone (moonvale-ar), quietly when up to date.
mv_build_app() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)" --target moonvale-ar -- --no-print-directory | { grep -v "Built target" || true; }
    return "${PIPESTATUS[0]}"
}
