# The text and image filter bars on the real main view, canvas view and engine.
add_library(textbars_testsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/TextBarsFixture.cpp)
target_include_directories(textbars_testsupport PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(textbars_testsupport PUBLIC mainview_testsupport tavrin_bars GTest::gtest)

tavrin_add_gtest(NAME bars_text LABEL gl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_text_bar.cpp ${CMAKE_CURRENT_LIST_DIR}/test_image_filters_bar.cpp
  LIBS textbars_testsupport)
add_dependencies(bars_text tavrin_resources tavrin_brush_package tavrin_pictures)
