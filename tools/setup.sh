# Shared by ./run and ./test: installs the Debian packages the build needs when any is
# missing, then configures and builds one build folder. Sourced, not run.

MV_PACKAGES=(cmake g++ make pkg-config libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev libcurl4-openssl-dev libcpp-httplib-dev clang libclang-rt-14-dev
             libpng-dev libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev fonts-dejavu-core
             libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev)

mv_ensure_packages() {
    local missing=()
    for p in "${MV_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# mv_build DIR [cmake options...]
mv_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)" -- --no-print-directory
}
