# The WebAssembly build (`emcmake cmake`, tools/wasm.sh): the libraries tools/wasm-deps.sh made
# from Debian's sources, found where it put them, and the flags every part is compiled and
# linked with. Run under node, with the host's files (NODERAWFS), so a scenario reads the
# repository's scene and scripts as the native program does; or the web page (MV_HOST_WEB).
set(MV_WASM_DEPS "${CMAKE_CURRENT_SOURCE_DIR}/build-wasm-deps" CACHE PATH "what tools/wasm-deps.sh made")
if(NOT EXISTS "${MV_WASM_DEPS}/include/fmt/format.h")
  message(FATAL_ERROR "no WebAssembly libraries in ${MV_WASM_DEPS}: run tools/wasm-deps.sh first")
endif()

# Header-only libraries from a folder of their own (the system's include folder would bring
# glibc's headers in): the package files in cmake/wasm/ make their targets.
foreach(package fmt nlohmann_json CLI11)
  set(${package}_DIR "${CMAKE_CURRENT_LIST_DIR}/wasm" CACHE PATH "" FORCE)
endforeach()
set(HWY_INCLUDE_DIR "${MV_WASM_DEPS}/include" CACHE PATH "" FORCE)
set(OpenCV_DIR "${MV_WASM_DEPS}/opencv/lib/cmake/opencv4" CACHE PATH "" FORCE)
set(ZLIB_LIBRARY "${MV_WASM_DEPS}/zlib/lib/libz.a" CACHE FILEPATH "" FORCE)
set(ZLIB_INCLUDE_DIR "${MV_WASM_DEPS}/zlib/include" CACHE PATH "" FORCE)
set(PNG_LIBRARY "${MV_WASM_DEPS}/libpng/lib/libpng.a" CACHE FILEPATH "" FORCE)
set(PNG_PNG_INCLUDE_DIR "${MV_WASM_DEPS}/libpng/include" CACHE PATH "" FORCE)

# WebAssembly's own exceptions (OpenCV is built with them too) and its 128-bit vectors.
# libc++ 13 has coroutines only as <experimental/coroutine> (engine/core/Coroutine.h), which
# clang 14 warns is going away.
add_compile_options(-fwasm-exceptions -msimd128 -Wno-deprecated-experimental-coroutine)
# Memory grows as needed up to a cap; the stack is a native thread's 8 MB; the exit status is
# the program's, with its output flushed.
add_link_options(-fwasm-exceptions -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=2GB
  -sTOTAL_STACK=8MB)
# Under node a program reads the host's files and ends with its exit status; the web page
# (MV_HOST_WEB) has files of its own in memory and keeps running after main returns.
if(NOT MV_HOST_WEB)
  add_link_options(-sNODERAWFS=1 -sEXIT_RUNTIME=1)
  # Added to the program: realpath in one call to node (cmake/wasm/NodeRealpath.cpp).
  set(MV_PROGRAM_EXTRA_SOURCES "${CMAKE_CURRENT_LIST_DIR}/wasm/NodeRealpath.cpp")
endif()
