# The canvas: layers, strokes and the event log, undo and redo, the progressive refresh and display, and
# their exports.
add_library(canvora_canvas STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/LayerOrder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/DocumentCopy.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CVirtualLayer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CPaintLayer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CPaintCanvas.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/XRD_Canvas.cpp)
target_include_directories(canvora_canvas PUBLIC ${CANVORA_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/brushengine)
target_link_libraries(canvora_canvas PUBLIC canvora_store brushengine canvora_gpu canvora_base)
