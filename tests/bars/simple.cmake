# The zoom, transform, layer-position and playback bars, in the real main view over the real canvas view, engine
# and playback view.
tavrin_add_gtest(NAME bars_simple LABEL gl
  SOURCES test_zoom_bar.cpp test_transform_bar.cpp test_layer_pos_bar.cpp test_play_bar.cpp
  LIBS mainview_testsupport tavrin_bars tavrin_playview)
add_dependencies(bars_simple tavrin_resources tavrin_brush_package tavrin_pictures tavrin_computed_pictures)
