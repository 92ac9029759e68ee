# Installing the program as Linux desktop programs ship: the bundle's programs and libraries under lib/tavrin/,
# its resources (which no processor's architecture changes) under share/tavrin/ with links that keep the
# bundle's layout, a launcher in bin/, the desktop entry, the document type, the manual page and the application
# icon under share/. The same install makes the Debian package (scripts/package).

set(TAVRIN_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(TAVRIN_ICON_DIR ${TAVRIN_RESOURCES_DIR}/AppIcon)
set(icon_source ${CMAKE_SOURCE_DIR}/Resources/images-src/Icon.svg)
set(icon_palette ${CMAKE_SOURCE_DIR}/Resources/images-src/style/palette.css)

# The application icon, drawn from the interface's alert icon: a stand-alone SVG and one PNG per theme size,
# in the bundle so that the window carries it too.
set(icon_outputs ${TAVRIN_ICON_DIR}/tavrin.svg)
add_custom_command(OUTPUT ${TAVRIN_ICON_DIR}/tavrin.svg
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${icon_source} -DPALETTE=${icon_palette} -DOUTPUT=${TAVRIN_ICON_DIR}/tavrin.svg
          -P ${CMAKE_SOURCE_DIR}/cmake/TavrinIconSvg.cmake
  DEPENDS ${icon_source} ${icon_palette} ${CMAKE_SOURCE_DIR}/cmake/TavrinIconSvg.cmake
  VERBATIM)
foreach(size ${TAVRIN_ICON_SIZES})
  add_custom_command(OUTPUT ${TAVRIN_ICON_DIR}/tavrin-${size}.png
    COMMAND ${TAVRIN_RSVG_CONVERT} --width ${size} --height ${size} --output ${TAVRIN_ICON_DIR}/tavrin-${size}.png
            ${TAVRIN_ICON_DIR}/tavrin.svg
    DEPENDS ${TAVRIN_ICON_DIR}/tavrin.svg
    VERBATIM)
  list(APPEND icon_outputs ${TAVRIN_ICON_DIR}/tavrin-${size}.png)
endforeach()
add_custom_target(tavrin_app_icon ALL DEPENDS ${icon_outputs})

# The package's change log, compressed as Debian keeps it (no timestamp, so it builds the same each time).
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND sh -c "gzip -9 -n -c '${CMAKE_SOURCE_DIR}/Resources/package/changelog' > '${CMAKE_BINARY_DIR}/package/changelog.gz'"
  DEPENDS ${CMAKE_SOURCE_DIR}/Resources/package/changelog
  VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/tavrin.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND sh -c "gzip -9 -n -c '${CMAKE_SOURCE_DIR}/Resources/tavrin.1' > '${CMAKE_BINARY_DIR}/package/tavrin.1.gz'"
  DEPENDS ${CMAKE_SOURCE_DIR}/Resources/tavrin.1
  VERBATIM)
add_custom_target(tavrin_package_docs ALL
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz ${CMAKE_BINARY_DIR}/package/tavrin.1.gz)

# The bundle, relocatable: its programs find lib/ through $ORIGIN and their resources beside bin/. Shared
# libraries are data to the loader, not programs.
install(DIRECTORY ${TAVRIN_BUNDLE_DIR}/bin/ DESTINATION lib/tavrin/bin USE_SOURCE_PERMISSIONS)
install(DIRECTORY ${TAVRIN_BUNDLE_DIR}/lib/ DESTINATION lib/tavrin/lib
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(DIRECTORY ${TAVRIN_BUNDLE_DIR}/PlugIns/ DESTINATION lib/tavrin/PlugIns
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES_MATCHING PATTERN "*.so")
install(DIRECTORY ${TAVRIN_RESOURCES_DIR}/ DESTINATION share/tavrin/Resources)
install(DIRECTORY ${TAVRIN_BUNDLE_DIR}/PlugIns/ DESTINATION share/tavrin/PlugIns
        PATTERN "*.so" EXCLUDE)
# The bundle finds its resources beside bin/, as in the build: relative links, so the tree moves as a whole.
install(CODE [[
  set(bundle "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/tavrin")
  set(shared "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/tavrin")
  file(REMOVE_RECURSE "${bundle}/Resources")
  file(CREATE_LINK ../../share/tavrin/Resources "${bundle}/Resources" SYMBOLIC)
  file(GLOB plugin_folders LIST_DIRECTORIES true "${shared}/PlugIns/*")
  foreach(folder ${plugin_folders})
    if(IS_DIRECTORY "${folder}")
      get_filename_component(name "${folder}" NAME)
      file(REMOVE_RECURSE "${bundle}/PlugIns/${name}")
      file(CREATE_LINK "../../../share/tavrin/PlugIns/${name}" "${bundle}/PlugIns/${name}" SYMBOLIC)
    endif()
  endforeach()
]])
# Plug-ins built elsewhere may name the build's lib/ as their run path; the installed ones find the bundle's.
install(CODE [[
  file(GLOB_RECURSE plugins "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/tavrin/PlugIns/*.so")
  foreach(plugin ${plugins})
    file(RELATIVE_PATH up "${plugin}/.." "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/tavrin/lib")
    file(RPATH_SET FILE "${plugin}" NEW_RPATH "$ORIGIN/${up}")
  endforeach()
]])
install(FILES ${CMAKE_SOURCE_DIR}/Resources/package/copyright DESTINATION share/doc/tavrin)
install(FILES ${CMAKE_SOURCE_DIR}/Resources/package/lintian-overrides RENAME tavrin
        DESTINATION share/lintian/overrides)
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION share/doc/tavrin)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/Resources/tavrin-launcher RENAME tavrin DESTINATION bin)
install(FILES ${CMAKE_BINARY_DIR}/package/tavrin.1.gz DESTINATION share/man/man1)
# The menu entry names the installed launcher by its full path: the prefix's bin/ need not be on PATH. A package
# is staged elsewhere and runs from where it installs.
install(CODE "set(TAVRIN_DESKTOP_IN \"${CMAKE_SOURCE_DIR}/Resources/tavrin.desktop.in\")")
install(CODE [[
  set(launcher_prefix "${CMAKE_INSTALL_PREFIX}")
  if(launcher_prefix MATCHES "/_CPack_Packages/")
    set(launcher_prefix /usr)
  endif()
  file(READ "${TAVRIN_DESKTOP_IN}" entry)
  string(REPLACE "@TAVRIN_LAUNCHER@" "${launcher_prefix}/bin/tavrin" entry "${entry}")
  file(WRITE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/tavrin.desktop" "${entry}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/tavrin.desktop")
]])
install(FILES ${CMAKE_SOURCE_DIR}/Resources/tavrin-mime.xml DESTINATION share/mime/packages)
install(FILES ${TAVRIN_ICON_DIR}/tavrin.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size ${TAVRIN_ICON_SIZES})
  install(FILES ${TAVRIN_ICON_DIR}/tavrin-${size}.png RENAME tavrin.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# The desktop's caches learn of the new entry, type and icon; a package build leaves that to the package
# manager's triggers. (Install code is part of one script: it never returns early.)
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "" AND NOT CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
  set(share "${CMAKE_INSTALL_PREFIX}/share")
  find_program(update_desktop update-desktop-database)
  find_program(update_mime update-mime-database)
  find_program(update_icons gtk-update-icon-cache)
  if(update_desktop)
    execute_process(COMMAND ${update_desktop} -q "${share}/applications")
  endif()
  if(update_mime)
    execute_process(COMMAND ${update_mime} "${share}/mime")
  endif()
  if(update_icons)
    execute_process(COMMAND ${update_icons} -q -t -f "${share}/icons/hicolor")
  endif()
  endif()
]])

# scripts/package: a Debian package of the same tree under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tavrin developers <developers@tavrin.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Painting program with layers and playback")
set(CPACK_PACKAGE_DESCRIPTION "Tavrin paints with pressure-sensitive brushes on layers\nand plays back how a picture was made.")
# An installation and the package carry no debugging information; the build keeps it.
find_program(TAVRIN_STRIP strip)
install(CODE "set(TAVRIN_STRIP \"${TAVRIN_STRIP}\")")
install(CODE [[
  if(TAVRIN_STRIP)
  set(bundle "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/tavrin")
  file(GLOB programs "${bundle}/bin/*")
  file(GLOB_RECURSE libraries "${bundle}/lib/*.so*" "${bundle}/PlugIns/*.so")
  foreach(f ${programs})
    execute_process(COMMAND ${TAVRIN_STRIP} --remove-section=.comment --remove-section=.note "${f}")
  endforeach()
  foreach(f ${libraries})
    execute_process(COMMAND ${TAVRIN_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note
                            "${f}")
  endforeach()
  endif()
]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The bundle's own libraries are found by dpkg-shlibdeps there, not looked for in other packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${TAVRIN_BUNDLE_DIR}/lib)
# What no library pulls in: Qt's image-format plug-ins and the fonts the interface asks fontconfig for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins, fonts-liberation2, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
