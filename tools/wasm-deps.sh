#!/usr/bin/env bash
# The libraries of the WebAssembly build, made once into build-wasm-deps/:
#   zlib, libpng and OpenCV 4.6 (core, imgproc, imgcodecs for PNG, features2d, flann, calib3d,
#   video; static, SIMD128),
#   built with emcc from Debian's own source packages, and
#   the header-only libraries the core is compiled with (fmt, nlohmann/json, CLI11, Highway),
#   copied into a folder of their own: the system include folder would bring glibc's headers
#   into an emscripten build.
#
#   tools/wasm-deps.sh      (tools/wasm.sh calls it; a second run with the result there does nothing)
#
# Installs emscripten when it is missing; where it cannot be installed it says so in one line and
# exits 3 (tools/wasm.sh then skips). The machine's apt sources are left alone: the source packages
# come through a private apt folder that names the same archive.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$PWD/build-wasm-deps
jobs=${MV_JOBS:-$(nproc)}
stamp=$deps/done

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
# Emscripten's tools run on node's modules from Debian (acorn and others) whichever node is first.
export NODE_PATH=/usr/share/nodejs

if ! command -v emcc >/dev/null; then
    echo "Installing missing packages: emscripten" >&2
    if ! { "${sudo[@]}" apt-get update -qq &&
           DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq emscripten >/dev/null; } ||
       ! command -v emcc >/dev/null; then
        echo "== wasm skipped: emscripten cannot be installed here (apt-get install emscripten failed)"
        exit 3
    fi
fi
for tool in dpkg-source cmake node; do
    if ! command -v "$tool" >/dev/null; then
        case $tool in dpkg-source) pkg=dpkg-dev ;; node) pkg=nodejs ;; *) pkg=$tool ;; esac
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$pkg" >/dev/null
    fi
done

# Header-only libraries, from the machine's own packages (./test has installed them), copied
# again whenever one is missing.
inc=$deps/include
headers=(fmt nlohmann CLI hwy)
for h in "${headers[@]}"; do
    if [ ! -d "$inc/$h" ]; then
        rm -rf "$inc"
        mkdir -p "$inc"
        for g in "${headers[@]}"; do cp -r "/usr/include/$g" "$inc/"; done
        break
    fi
done

# The libraries below are built again when their recipe (the rest of this script) changes;
# the sources stay.
recipe=$(sed -n '/^# ---- built from source/,$p' "$0" | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then
    exit 0
fi

# ---- built from source ---------------------------------------------------------------
rm -rf "$deps/zlib" "$deps/libpng" "$deps/opencv" "$deps/opencv-build" "$stamp"
echo "== wasm deps: zlib, libpng and OpenCV from Debian's sources, built with emcc into $deps"
mkdir -p "$deps"

# Debian's source packages through a private apt folder: deb-src entries for the archives the
# machine's own sources name (each deb822 stanza as it is, but for its type), so the sources
# are those of the versions installed here (libpng's and zlib's updates included).
apt_dir=$deps/apt
src=$deps/src
if [ ! -d "$src/opencv" ] || [ ! -d "$src/zlib" ] || [ ! -d "$src/libpng1.6" ]; then
    rm -rf "$apt_dir" "$src"
    mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$src"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        sed -e 's/^Types:.*/Types: deb-src/' -e '/^#/d' "$f" >>"$apt_dir/parts/src.sources"
        echo >>"$apt_dir/parts/src.sources"
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$apt_dir/parts/src.list"
    fi
    apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/parts"
              -o Dir::State::Lists="$apt_dir/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
    apt-get "${apt_opts[@]}" -qq update
    (cd "$src" && apt-get "${apt_opts[@]}" -qq source --download-only opencv zlib libpng1.6 >/dev/null)
    for dsc in "$src"/opencv_*.dsc "$src"/zlib_*.dsc "$src"/libpng1.6_*.dsc; do
        name=$(basename "$dsc" | cut -d_ -f1)
        # (the archive's signed index has vouched for the files; the uploader's key is not here)
        (cd "$src" && dpkg-source -q -x "$(basename "$dsc")" "$name" >"$deps/unpack.log" 2>&1) ||
            { cat "$deps/unpack.log" >&2; exit 1; }
    done
fi

# zlib: its .c files straight into libz.a (its CMake file wants a folder the tarball lacks).
zlib=$deps/zlib
if [ ! -f "$zlib/lib/libz.a" ]; then
    rm -rf "$zlib"
    mkdir -p "$zlib/obj" "$zlib/lib" "$zlib/include"
    for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
        emcc -O3 -c "$src/zlib/$c.c" -o "$zlib/obj/$c.o" -I"$src/zlib" -DHAVE_UNISTD_H &
    done
    wait
    emar rcs "$zlib/lib/libz.a" "$zlib"/obj/*.o
    cp "$src/zlib/zlib.h" "$src/zlib/zconf.h" "$zlib/include/"
fi

# libpng, the same way (the pictures' encoder and decoder, and OpenCV's reader of the markers'
# pictures), with its prebuilt configuration.
png=$deps/libpng
if [ ! -f "$png/lib/libpng.a" ]; then
    rm -rf "$png"
    mkdir -p "$png/obj" "$png/lib" "$png/include"
    cp "$src/libpng1.6/scripts/pnglibconf.h.prebuilt" "$png/include/pnglibconf.h"
    cp "$src/libpng1.6/png.h" "$src/libpng1.6/pngconf.h" "$png/include/"
    for c in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio pngwrite pngwtran pngwutil; do
        emcc -O3 -c "$src/libpng1.6/$c.c" -o "$png/obj/$c.o" -I"$png/include" -I"$zlib/include" &
    done
    wait
    emar rcs "$png/lib/libpng.a" "$png"/obj/*.o
fi

# OpenCV: the modules the marker tracker uses, every optional backend off, one thread; with
# WebAssembly's own exceptions, as the program is built (its errors are caught, as natively).
ocv_build=$deps/opencv-build
ocv=$deps/opencv
off=(BUILD_TESTS BUILD_PERF_TESTS BUILD_EXAMPLES BUILD_opencv_apps BUILD_opencv_js BUILD_DOCS BUILD_JAVA
     BUILD_opencv_python3 BUILD_ZLIB BUILD_PNG BUILD_JPEG BUILD_TIFF BUILD_WEBP BUILD_OPENEXR BUILD_PROTOBUF
     BUILD_ITT BUILD_IPP_IW WITH_IPP WITH_TBB WITH_OPENCL WITH_OPENGL WITH_FFMPEG WITH_GSTREAMER WITH_GTK WITH_QT
     WITH_JPEG WITH_TIFF WITH_WEBP WITH_OPENJPEG WITH_JASPER WITH_OPENEXR WITH_V4L WITH_LAPACK WITH_EIGEN
     WITH_ITT WITH_QUIRC WITH_PROTOBUF WITH_ADE WITH_CAROTENE WITH_VA WITH_VA_INTEL WITH_PTHREADS_PF WITH_IMGCODEC_HDR
     WITH_IMGCODEC_SUNRASTER WITH_IMGCODEC_PXM WITH_IMGCODEC_PFM WITH_1394 WITH_GDAL WITH_GDCM WITH_CUDA WITH_VTK
     WITH_OPENMP WITH_HALIDE WITH_VULKAN WITH_OPENVX WITH_MSMF WITH_DSHOW WITH_AVFOUNDATION WITH_SPNG
     CV_TRACE ENABLE_PIC OPENCV_GENERATE_PKGCONFIG)
args=()
for o in "${off[@]}"; do args+=("-D$o=OFF"); done
if [ ! -f "$ocv/lib/libopencv_core.a" ]; then
    rm -rf "$ocv_build" "$ocv"
    echo "== wasm deps: OpenCV configure and build (a few minutes)"
    # Its PNG reader mixes setjmp (libpng's errors) with C++ in one function, which emscripten's
    # setjmp cannot do beside WebAssembly's exceptions; it catches nothing, so it is compiled
    # without them (an error thrown from below still passes through it).
    cat >"$deps/opencv-imgcodecs.cmake" <<'EOF_CMAKE'
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/grfmt_png.cpp PROPERTIES COMPILE_OPTIONS -fno-exceptions)
EOF_CMAKE
    emcmake cmake -S "$src/opencv" -B "$ocv_build" -Wno-dev -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$ocv" -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_LIST=core,imgproc,imgcodecs,features2d,flann,calib3d,video \
        -DCPU_BASELINE= -DCPU_DISPATCH= -DCV_ENABLE_INTRINSICS=ON \
        -DCMAKE_C_FLAGS="-msimd128" -DCMAKE_CXX_FLAGS="-msimd128 -fwasm-exceptions" \
        -DCMAKE_PROJECT_opencv_imgcodecs_INCLUDE="$deps/opencv-imgcodecs.cmake" \
        -DZLIB_LIBRARY="$zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib/include" \
        -DWITH_PNG=ON -DPNG_LIBRARY="$png/lib/libpng.a" -DPNG_PNG_INCLUDE_DIR="$png/include" \
        "${args[@]}" >"$deps/opencv-configure.log" 2>&1 ||
        { tail -n 30 "$deps/opencv-configure.log" >&2; exit 1; }
    cmake --build "$ocv_build" -j "$jobs" >"$deps/opencv-build.log" 2>&1 ||
        { grep -m 20 -E 'error' "$deps/opencv-build.log" >&2; exit 1; }
    cmake --install "$ocv_build" >/dev/null
fi
echo "$recipe" >"$stamp"
echo "== wasm deps: ready in $deps"
