# CLI11 for the WebAssembly build, from tools/wasm-deps.sh's copy (cmake/Wasm.cmake).
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${MV_WASM_DEPS}/include")
endif()
