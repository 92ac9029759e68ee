# Writes a stand-alone copy of an interface picture: every class="name" of the source gets the style the
# palette gives that class, so the file draws the same without the style sheet (icon themes load none).
#   cmake -DSOURCE=Icon.svg -DPALETTE=palette.css -DOUTPUT=tavrin.svg -P TavrinIconSvg.cmake
file(READ ${SOURCE} svg)
file(READ ${PALETTE} palette)
string(REGEX MATCHALL "class=\"[^\"]+\"" uses "${svg}")
list(REMOVE_DUPLICATES uses)
foreach(use ${uses})
  string(REGEX REPLACE "class=\"([^\"]+)\"" "\\1" name "${use}")
  if(NOT palette MATCHES "\\.${name}[ \t]*{([^}]*)}")
    message(FATAL_ERROR "${PALETTE} has no style for the class ${name} used by ${SOURCE}")
  endif()
  string(STRIP "${CMAKE_MATCH_1}" style)
  string(REPLACE "${use}" "style=\"${style}\"" svg "${svg}")
endforeach()
file(WRITE ${OUTPUT} "${svg}")
