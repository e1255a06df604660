# The arrows between layers, checked on every #include of every source file: a layer includes
# only the layers it stands on (see docs/architecture.md). The portable layers (the engine,
# the app, the drawing, the simulated platform, the session) also include nothing from the
# system beyond the C++ standard library, {fmt} and nlohmann/json (the drawing: and the
# processors' SIMD headers, and the stb headers of third_party/), so they compile unchanged
# for a phone or a browser.
#   cmake -DSOURCE_DIR=... -P include_rules.cmake
cmake_minimum_required(VERSION 3.25)
set(std_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes
  climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal
  cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution
  expected filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd
  iostream istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric
  optional ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
  source_location span sstream stack stdexcept stop_token streambuf string string_view syncstream
  system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray
  variant vector version experimental/coroutine)

# LAYER (a folder) and the folders its quoted includes may name, itself included. Longer
# folders are matched first, so platform/sdl is not taken for platform/.
set(platform_backends platform/sim platform/desktop platform/curl platform/png platform/sdl platform/ffmpeg
  platform/vision platform/draw)
set(layers engine app platform/draw platform/sim platform/desktop platform/curl platform/png platform/sdl
  platform/ffmpeg platform/vision session glue/room glue/vision glue/ffmpeg harness hosts/desktop hosts/web runner)
set(allow_engine engine)
set(allow_app engine app)
set(allow_platform/draw engine platform/draw)
set(allow_platform/sim engine platform/sim)
set(allow_platform/desktop engine platform/desktop)
set(allow_platform/curl engine platform/curl)
set(allow_platform/png engine platform/png)
set(allow_platform/sdl engine platform/draw platform/sdl)
set(allow_platform/ffmpeg engine platform/ffmpeg)
set(allow_platform/vision engine platform/vision)
set(allow_session engine app platform/sim session)
set(allow_glue/room engine platform/draw platform/sim platform/png glue/room)
set(allow_glue/vision engine app session ${platform_backends} glue/vision)
set(allow_glue/ffmpeg engine platform/ffmpeg glue/ffmpeg)
set(allow_harness engine app session ${platform_backends} glue/room harness)
set(allow_hosts/desktop engine app session ${platform_backends} glue/room harness hosts/desktop)
set(allow_hosts/web engine app session platform/sim platform/draw platform/desktop platform/png platform/vision glue/room glue/vision harness hosts/web)
set(allow_runner engine app session ${platform_backends} glue harness hosts runner)
# The layers whose angle-bracket includes are the standard library's (and the few named).
set(portable engine app platform/draw platform/sim session)
# The drawing's third-party headers are copied into third_party/stb (with their licence).
set(extra_platform/draw emmintrin.h immintrin.h tmmintrin.h arm_neon.h wasm_simd128.h hwy/highway.h hwy/foreach_target.h stb_image.h stb_truetype.h)

set(bad "")
foreach(layer ${layers})
  file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  list(FIND portable ${layer} portable_index)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "<([^>]+)>")
        set(h ${CMAKE_MATCH_1})
        if(portable_index GREATER -1 AND NOT h IN_LIST std_headers AND NOT h MATCHES "^fmt/" AND NOT h STREQUAL "nlohmann/json.hpp"
           AND NOT h IN_LIST extra_${layer})
          string(APPEND bad "  ${f}: <${h}> (${layer} is portable: the standard library, {fmt} and nlohmann/json only)\n")
        endif()
      elseif(line MATCHES "\"([^\"]+)\"")
        set(h ${CMAKE_MATCH_1})
        set(ok FALSE)
        foreach(allowed ${allow_${layer}})
          if(h MATCHES "^${allowed}/")
            set(ok TRUE)
          endif()
        endforeach()
        if(NOT ok)
          string(APPEND bad "  ${f}: \"${h}\" (${layer} may include: ${allow_${layer}})\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "includes that cross the layers' arrows:\n${bad}")
endif()
