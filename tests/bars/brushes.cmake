# The brush and eraser bars in the headless host, on the real canvas view and engine, with Documents in a
# temporary home.
tavrin_add_gtest(NAME bars_brushes LABEL gl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_brushes_bar.cpp ${CMAKE_CURRENT_LIST_DIR}/test_eraser_bar.cpp
          ${CMAKE_CURRENT_LIST_DIR}/BrushBarsFixture.cpp
  LIBS tavrin_bars tavrin_brushes canvasview_testsupport)
add_dependencies(bars_brushes tavrin_resources tavrin_brush_package tavrin_brush_previews tavrin_pictures)
