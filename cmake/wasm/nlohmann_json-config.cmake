# nlohmann/json for the WebAssembly build, from tools/wasm-deps.sh's copy (cmake/Wasm.cmake).
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${MV_WASM_DEPS}/include")
endif()
