# Geometry, platform helpers and the per-context registry: no document, no GL objects of its own.
set(base_sources)
foreach(f TRGeometry.cpp
          canvora_linux/PlatformHelpers.cpp
          canvora_linux/CTRContextInfo.cpp
          canvora_linux/XRD_Setup.cpp)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    list(APPEND base_sources ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endif()
endforeach()
add_library(canvora_base STATIC ${CMAKE_CURRENT_SOURCE_DIR}/CanvoraBase.cpp ${base_sources})
target_include_directories(canvora_base PUBLIC ${CANVORA_INCLUDE_DIRS})
target_link_libraries(canvora_base PUBLIC Qt6::Gui Threads::Threads)
