# The text path, text effects and filter list panels on the real main view, canvas view and engine.
add_library(textpanels_testsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/TextPanelsFixture.cpp)
target_include_directories(textpanels_testsupport PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(textpanels_testsupport PUBLIC mainview_testsupport tavrin_panels GTest::gtest)

tavrin_add_gtest(NAME panels_text LABEL gl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_text_path_panel.cpp ${CMAKE_CURRENT_LIST_DIR}/test_text_effects_panel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_filter_list_panel.cpp
  LIBS textpanels_testsupport)
add_dependencies(panels_text tavrin_resources tavrin_brush_package tavrin_pictures)
