# mv_discover_tests(TARGET ...): gtest_discover_tests, except that where TARGET is not built
# (./run builds the app alone) ctest lists one skipped test that says how to build it,
# instead of a failed TARGET_NOT_BUILT.
include(GoogleTest)

function(mv_discover_tests target)
  gtest_discover_tests(${target} ${ARGN})
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(GET includes -1 include_file)
  file(READ "${include_file}" text)
  set(placeholder "add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)")
  string(FIND "${text}" "${placeholder}" at)
  if(at EQUAL -1)
    message(WARNING "gtest_discover_tests wrote ${include_file} in a form this project does not know; left as it is")
    return()
  endif()
  # The name is what ctest's summary shows of a skipped test: it says what to do.
  set(name "\"${target} not built: cmake --build ${CMAKE_BINARY_DIR} (./test) builds it\"")
  set(why "${target} is not built: ./run builds the app alone; cmake --build ${CMAKE_BINARY_DIR} (or ./test) builds the tests")
  string(REPLACE "${placeholder}"
    "add_test(${name} \"${CMAKE_COMMAND}\" -E echo \"${why}\")\n  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 0)"
    text "${text}")
  file(WRITE "${include_file}" "${text}")
endfunction()
