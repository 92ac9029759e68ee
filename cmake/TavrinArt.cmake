# Renders the interface's SVG pictures to the PNG names the interface loads, with rsvg-convert.
#
# tavrin_render_pictures(TARGET t LIST pictures.txt OUT_DIR dir)
#   Each line of the list: <picture.png> <source.svg> [variant]. Sources are relative to the list's folder;
#   "app/<file>" names a source of the application's pictures (Resources/images-src/). A picture is drawn with
#   the palette, plus style/<variant>.css when a variant is given. The list and the style sheets are read when
#   configuring, so an edit to either configures again; an edit to a source re-renders only its pictures.
find_program(TAVRIN_RSVG_CONVERT rsvg-convert REQUIRED)

set(TAVRIN_ART_SOURCES ${CMAKE_SOURCE_DIR}/Resources/images-src)
set(TAVRIN_ART_STYLE_DIR ${CMAKE_BINARY_DIR}/art-style)

# One sheet per variant: rsvg-convert takes a single style sheet.
function(tavrin_art_stylesheet variant out_var)
  set(palette ${TAVRIN_ART_SOURCES}/style/palette.css)
  set(sheet ${TAVRIN_ART_STYLE_DIR}/${variant}.css)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${palette})
  file(READ ${palette} text)
  if(NOT variant STREQUAL "normal")
    set(extra ${TAVRIN_ART_SOURCES}/style/${variant}.css)
    if(NOT EXISTS ${extra})
      message(FATAL_ERROR "Picture variant '${variant}' has no style sheet ${extra}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${extra})
    file(READ ${extra} more)
    string(APPEND text "\n${more}")
  endif()
  # Written only when changed, so a reconfigure does not re-render everything.
  file(CONFIGURE OUTPUT ${sheet} CONTENT "${text}" @ONLY)
  set(${out_var} ${sheet} PARENT_SCOPE)
endfunction()

function(tavrin_render_pictures)
  cmake_parse_arguments(R "" "TARGET;LIST;OUT_DIR" "" ${ARGN})
  get_filename_component(list_dir ${R_LIST} DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${R_LIST})
  file(MAKE_DIRECTORY ${R_OUT_DIR})
  file(STRINGS ${R_LIST} lines)
  set(outputs)
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    string(REGEX MATCHALL "[^ \t]+" fields "${line}")
    list(LENGTH fields count)
    if(count LESS 2 OR count GREATER 3)
      message(FATAL_ERROR "${R_LIST}: cannot read the line '${line}'")
    endif()
    list(GET fields 0 picture)
    list(GET fields 1 source)
    set(variant normal)
    if(count EQUAL 3)
      list(GET fields 2 variant)
    endif()
    if(source MATCHES "^app/(.*)$")
      set(source ${TAVRIN_ART_SOURCES}/${CMAKE_MATCH_1})
    else()
      set(source ${list_dir}/${source})
    endif()
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "${R_LIST}: ${picture} names the missing source ${source}")
    endif()
    tavrin_art_stylesheet(${variant} sheet)
    add_custom_command(OUTPUT ${R_OUT_DIR}/${picture}
      COMMAND ${TAVRIN_RSVG_CONVERT} --stylesheet ${sheet} --output ${R_OUT_DIR}/${picture} ${source}
      DEPENDS ${source} ${sheet}
      VERBATIM)
    list(APPEND outputs ${R_OUT_DIR}/${picture})
  endforeach()
  add_custom_target(${R_TARGET} ALL DEPENDS ${outputs})
  # The contact sheet is redrawn when any picture changes.
  set_property(GLOBAL APPEND PROPERTY TAVRIN_PICTURE_FILES ${outputs})
endfunction()
