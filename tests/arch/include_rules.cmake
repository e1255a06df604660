# The engine and the app include only the C++ standard library, {fmt} and nlohmann/json (both
# header-only and portable to a phone): no OS, window, media or vision header, and nothing from platform/ or runner/, so they compile unchanged for a phone.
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
  variant vector version)
set(bad "")
foreach(layer engine app)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "<([^>]+)>")
        set(h ${CMAKE_MATCH_1})
        if(NOT h IN_LIST std_headers AND NOT h MATCHES "^fmt/" AND NOT h STREQUAL "nlohmann/json.hpp")
          string(APPEND bad "  ${f}: <${h}>\n")
        endif()
      elseif(line MATCHES "\"([^\"]+)\"")
        set(h ${CMAKE_MATCH_1})
        if(NOT h MATCHES "^engine/" AND NOT (layer STREQUAL "app" AND h MATCHES "^app/"))
          string(APPEND bad "  ${f}: \"${h}\"\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "engine/ and app/ include only the standard library, {fmt}, nlohmann/json and their own layers below:\n${bad}")
endif()
