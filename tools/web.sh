#!/usr/bin/env bash
# The app as a web site: builds the page's module with Debian's emscripten into build-web/
# (cmake/Wasm.cmake, MV_HOST_WEB; the libraries from tools/wasm-deps.sh), puts the static
# site together in build-web/site/ (the page, its script and service worker, the manifest and
# icons, the module and its bundle, the scene's videos and content/), and serves it on a
# loopback port (tools/web_serve.py), printing the address.
#
#   tools/web.sh [--port N] [--isolated]   build and serve
#   tools/web.sh --dist DIR                build and write the static site to DIR
#   tools/web.sh --build-only              build the site alone (tests, the bench)
set -euo pipefail
cd "$(dirname "$0")/.."
dist="" port=0 serve=1 isolated=()
while [ $# -gt 0 ]; do
    case $1 in
        --web) ;;
        --dist) dist=${2:?--dist needs a folder}; shift ;;
        --dist=*) dist=${1#--dist=} ;;
        --port) port=${2:?--port needs a number}; shift ;;
        --isolated) isolated=(--isolated) ;;
        --build-only) serve=0 ;;
        *) echo "tools/web.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done

source tools/setup.sh
mv_ensure_web_packages
rc=0
tools/wasm-deps.sh || rc=$?
if [ "$rc" -ne 0 ]; then
    echo "tools/web.sh: the WebAssembly libraries could not be built (tools/wasm-deps.sh, exit $rc)" >&2
    exit 1
fi
export NODE_PATH=/usr/share/nodejs
dir=build-web
if [ ! -f "$dir/CMakeCache.txt" ]; then
    emcmake cmake --no-warn-unused-cli -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DMV_BENCH=OFF -DMV_WINDOW=OFF \
        -DMV_FFMPEG=OFF -DMV_CURL=OFF -DMV_CONTENT_SERVER=OFF -DMV_VISION=ON -DMV_HOST_WEB=ON >"$dir.configure.log" 2>&1 ||
        { tail -n 30 "$dir.configure.log" >&2; exit 1; }
    mv "$dir.configure.log" "$dir/configure.log"
fi
cmake --build "$dir" -j "$(nproc)" --target moonvale-web mv-tracker -- --no-print-directory >"$dir/build.log" 2>&1 ||
    { grep -E -A3 'error' "$dir/build.log" | head -n 40 >&2; exit 1; }

# ---- the site ---------------------------------------------------------------------------
site=$dir/site
rm -rf "$site.new"
mkdir -p "$site.new/icons" "$site.new/scene/assets"
cp hosts/web/site/index.html hosts/web/site/app.js hosts/web/site/settings.js hosts/web/site/manifest.webmanifest "$site.new/"
cp "$dir"/moonvale.js "$dir"/moonvale.wasm "$dir"/moonvale.data "$site.new/"
cp hosts/web/camera/camera.js hosts/web/camera/tracker-worker.js hosts/web/media/media.js "$dir"/mv-tracker.js "$dir"/mv-tracker.wasm "$site.new/"
cp -r scene/assets/videos "$site.new/scene/assets/"
cp -r content "$site.new/"
# The icons from the brand's emblem: on the brand's dark blue, and a maskable one with the
# margin a launcher's mask may take.
emblem=scene/assets/ui/emblem.png
for size in 192 512; do
    ffmpeg -v error -y -f lavfi -i "color=c=0x10131f:s=${size}x${size}" -i "$emblem" -filter_complex \
        "[1]scale=${size}*0.84:-1[e];[0][e]overlay=(W-w)/2:(H-h)/2" -frames:v 1 "$site.new/icons/icon-$size.png"
done
ffmpeg -v error -y -f lavfi -i "color=c=0x10131f:s=512x512" -i "$emblem" -filter_complex \
    "[1]scale=512*0.6:-1[e];[0][e]overlay=(W-w)/2:(H-h)/2" -frames:v 1 "$site.new/icons/icon-maskable-512.png"
# The worker's version is the shell's content: any change to it is a new version.
shell=(./ index.html app.js settings.js manifest.webmanifest moonvale.js moonvale.wasm moonvale.data
       icons/icon-192.png icons/icon-512.png icons/icon-maskable-512.png)
version=$(cd "$site.new" && cat "${shell[@]:1}" | sha256sum | cut -c1-12)
list=$(printf "'%s', " "${shell[@]}")
sed -e "s/@VERSION@/$version/" -e "s|@SHELL_FILES@|${list%, }|" hosts/web/site/sw.js >"$site.new/sw.js"
rm -rf "$site"
mv "$site.new" "$site"
echo "== web: site in $site (version $version, $(du -sh "$site" | cut -f1))" >&2

if [ -n "$dist" ]; then
    mkdir -p "$dist"
    cp -r "$site"/. "$dist"/
    echo "== web: the static site is in $dist (docs/web.md says how to host it)" >&2
    exit 0
fi
[ "$serve" -eq 1 ] || exit 0
exec python3 tools/web_serve.py "$site" --port "$port" "${isolated[@]}"
