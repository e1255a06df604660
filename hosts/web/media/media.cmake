# The browser's media (hosts/web/media): the video elements as the engine's video service
# and Web Audio as its sound, for the web host's module (WebAssembly builds only).
if(EMSCRIPTEN)
  add_library(mv_web_media STATIC hosts/web/media/WebVideo.cpp hosts/web/media/WebAudio.cpp hosts/web/media/WebMedia.cpp)
  target_include_directories(mv_web_media PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(mv_web_media PUBLIC mv_engine)
endif()

# The media test's page module (tests/web/media).
if(EMSCRIPTEN)
  add_executable(mv-media-probe tests/web/media/media_probe.cpp)
  target_link_libraries(mv-media-probe PRIVATE mv_web_media)
  set_property(TARGET mv-media-probe PROPERTY LINK_OPTIONS -fwasm-exceptions -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web
    -sMODULARIZE=1 -sEXPORT_NAME=createProbe -sFILESYSTEM=0 "-sEXPORTED_RUNTIME_METHODS=['ccall']" -sEXPORTED_FUNCTIONS=_malloc,_free)
endif()
