# {fmt} for the WebAssembly build: header-only, from tools/wasm-deps.sh's copy (cmake/Wasm.cmake).
if(NOT TARGET fmt::fmt)
  add_library(fmt::fmt INTERFACE IMPORTED)
  set_target_properties(fmt::fmt PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${MV_WASM_DEPS}/include"
    INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
endif()
