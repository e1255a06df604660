# The browser's camera (hosts/web/camera): the page's side, a library the web host's module
# links (and the native tests), which needs no OpenCV: the worker's module does the tracking;
# the tracker's side (mv_web_tracker), in that module, in the native tests and the bench.
set(web_camera_srcs hosts/web/camera/WebCamera.cpp hosts/web/camera/InstantFloor.cpp hosts/web/camera/CameraPicture.cpp
  hosts/web/camera/Findings.cpp hosts/web/camera/CameraSettings.cpp)
if(EMSCRIPTEN)
  list(APPEND web_camera_srcs hosts/web/camera/CameraExports.cpp hosts/web/camera/CameraAndMedia.cpp)
endif()
add_library(mv_web_camera STATIC ${web_camera_srcs})
target_include_directories(mv_web_camera PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(mv_web_camera PUBLIC mv_vision_placement mv_vision_references mv_platform_draw)
if(EMSCRIPTEN)
  target_link_libraries(mv_web_camera PUBLIC mv_web_media)
endif()

add_library(mv_web_tracker STATIC hosts/web/camera/TrackerCore.cpp)
target_include_directories(mv_web_tracker PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(mv_web_tracker PUBLIC mv_platform_vision)

if(EMSCRIPTEN)
  # The worker's module: the tracker alone, loaded by tracker-worker.js as createTracker().
  add_executable(mv-tracker hosts/web/camera/TrackerWorker.cpp)
  target_include_directories(mv-tracker PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(mv-tracker PRIVATE mv_web_tracker)
  # Not the node program's options (cmake/Wasm.cmake): a worker's module, no files, no exit.
  set_property(TARGET mv-tracker PROPERTY LINK_OPTIONS -fwasm-exceptions -O3 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=32MB
    -sMAXIMUM_MEMORY=1GB -sTOTAL_STACK=1MB -sENVIRONMENT=worker -sMODULARIZE=1 -sEXPORT_NAME=createTracker -sFILESYSTEM=0
    "-sEXPORTED_RUNTIME_METHODS=['lengthBytesUTF8','stringToUTF8']")
  add_custom_command(TARGET mv-tracker POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/hosts/web/camera/tracker-worker.js
      ${CMAKE_CURRENT_SOURCE_DIR}/hosts/web/camera/camera.js $<TARGET_FILE_DIR:mv-tracker>)
endif()
