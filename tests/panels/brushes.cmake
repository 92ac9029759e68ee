# The brush selector in the headless host with its live preview on the real engine, Documents in a temporary
# home.
tavrin_add_gtest(NAME panels_brushes LABEL gl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_brush_selector.cpp
  LIBS mainview_testsupport tavrin_panels tavrin_brushes tavrin_brushpreview)
add_dependencies(panels_brushes tavrin_resources tavrin_brush_package tavrin_brush_previews tavrin_pictures)
