# The colour, layer and background panels, in the real main view over the real canvas view and engine.
tavrin_add_gtest(NAME panels_docked LABEL gl
  SOURCES test_color_panel.cpp test_layer_panel.cpp test_background_panel.cpp test_kept_panels.cpp
  LIBS mainview_testsupport)
add_dependencies(panels_docked tavrin_resources tavrin_brush_package tavrin_pictures tavrin_computed_pictures)
