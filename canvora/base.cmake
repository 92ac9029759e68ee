# Geometry, platform helpers and the per-context registry: no document, no GL objects of its own.
add_library(canvora_base STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/TRGeometry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/canvora_linux/PlatformHelpers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/canvora_linux/CTRContextInfo.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/canvora_linux/XRD_Setup.cpp)
target_include_directories(canvora_base PUBLIC ${CANVORA_INCLUDE_DIRS})
# dladdr finds the module the engine was loaded from, for the default resource folder.
target_link_libraries(canvora_base PUBLIC Qt6::Gui Threads::Threads ${CMAKE_DL_LIBS})
