# Shared by ./run and ./test: installs the Debian packages the build needs when any is
# missing, then configures and builds one build folder. Sourced, not run.

MV_PACKAGES=(cmake g++ make pkg-config libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev libcurl4-openssl-dev libcpp-httplib-dev libcli11-dev clang libclang-rt-14-dev
             libpng-dev libsdl2-dev libhwy-dev
             libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
             libopencv-dev)
# What the app runs: xdg-open opens the shop and live links in the browser.
MV_PACKAGES+=(xdg-utils)
# Header-only libraries the engine and the command line are built with.
MV_PACKAGES+=(nlohmann-json3-dev)

# Only the tests need these: the desktop window test runs the app under its own X server
# and clicks it with xdotool (it is skipped without them).
MV_TEST_PACKAGES=(xvfb xdotool)

# mv_installed PACKAGE[:ARCH]: whether the package is installed for ARCH (the host's when none
# is named; a package of all architectures counts for every one). Without the architecture,
# dpkg-query would also answer for a copy installed for another one (an arm64 -dev package
# from the cross build) that the host's compiler cannot use.
mv_installed() {
    local name=${1%%:*} arch=${1#*:}
    [ "$name" = "$1" ] && arch=$(dpkg --print-architecture)
    dpkg-query -W -f='${Architecture} ${db:Status-Abbrev}\n' "$name" 2>/dev/null | grep -Eq "^($arch|all) ii"
}

# mv_ensure_packages [test]: with "test", the test-time packages too.
mv_ensure_packages() {
    local missing=()
    local wanted=("${MV_PACKAGES[@]}")
    [ "${1:-}" = test ] && wanted+=("${MV_TEST_PACKAGES[@]}")
    for p in "${wanted[@]}"; do
        mv_installed "$p" || missing+=("$p")
    done
    mv_install "${missing[@]}"
}

# mv_install PACKAGE...: apt-get install (with sudo when not root); nothing when none is named.
mv_install() {
    [ $# -eq 0 ] && return 0
    echo "Installing missing packages: $*" >&2
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$@" >/dev/null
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

# The arm64 cross build (tools/arm64.sh): Debian's cross compiler, user-mode emulation, and the
# arm64 libraries of a headless run through multiarch (FFmpeg and OpenCV are left out: their
# arm64 packages are heavy or cannot be installed beside the host's).
MV_ARM64_PACKAGES=(g++-aarch64-linux-gnu qemu-user-static
                   libfmt-dev:arm64 libcurl4-openssl-dev:arm64 libcpp-httplib-dev:arm64 libpng-dev:arm64
                   libsdl2-dev:arm64 libgtest-dev:arm64)

# mv_ensure_arm64_packages: 0 when all are there (adding the arm64 architecture when missing).
mv_ensure_arm64_packages() {
    local missing=()
    for p in "${MV_ARM64_PACKAGES[@]}"; do
        mv_installed "$p" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        "${sudo[@]}" dpkg --add-architecture arm64 || return 1
    fi
    "${sudo[@]}" apt-get update -qq || return 1
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# The web build (tools/web.sh): Debian's emscripten and node, ffmpeg for the icons and the
# browser tests' camera clip, and for the browser tests Chromium and npm (Playwright's
# client library is installed with npm into build-web/node/, never a browser of its own).
MV_WEB_PACKAGES=(emscripten nodejs ffmpeg python3 libqrencode-dev)
MV_WEB_TEST_PACKAGES=(chromium npm)

# mv_ensure_web_packages [test]
mv_ensure_web_packages() {
    local missing=()
    local wanted=("${MV_WEB_PACKAGES[@]}")
    [ "${1:-}" = test ] && wanted+=("${MV_WEB_TEST_PACKAGES[@]}")
    for p in "${wanted[@]}"; do
        # A node of another origin (it brings its own npm) stands for Debian's.
        case $p in nodejs) command -v node >/dev/null && continue ;; npm) command -v npm >/dev/null && continue ;; esac
        mv_installed "$p" || missing+=("$p")
    done
    mv_install "${missing[@]}"
}
