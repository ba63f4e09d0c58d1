# The Debian package, built by CPack's DEB generator (`make deb`, and the package tests): the
# program and what a desktop expects of an installed program, all under /usr. These files form the
# install component "deb", which a plain `cmake --install` (the run folder of `make run`) leaves
# out; the package leaves out the run folder's layout in turn.

set(VELKORA_PACKAGE_MAINTAINER "Tamrel Studio <velkora@tamrel.example>"
    CACHE STRING "Maintainer of the Debian package: name <address>")

set(_files "${CMAKE_BINARY_DIR}/package-files")
set(_source "${PROJECT_SOURCE_DIR}/packaging")
set(_resources "${PROJECT_SOURCE_DIR}/src/resources")

# The menu entry starts the program from the PATH.
set(EXEC velkora)
configure_file("${_resources}/velkora.desktop.in" "${_files}/${VELKORA_APP_ID}.desktop" @ONLY)
configure_file("${_source}/velkora.metainfo.xml.in" "${_files}/${VELKORA_APP_ID}.metainfo.xml" @ONLY)
configure_file("${_source}/copyright.in" "${_files}/copyright" @ONLY)
configure_file("${_source}/changelog.in" "${_files}/changelog" @ONLY)

# Manual page and change log compressed as Debian has them: the most, and without a time stamp,
# so that the same tree gives the same package.
set(_generated)
foreach(pair "${_source}/velkora.1|velkora.1" "${_files}/changelog|changelog")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 input)
  list(GET pair 1 name)
  add_custom_command(OUTPUT "${_files}/gz/${name}.gz"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${_files}/gz"
                     COMMAND ${CMAKE_COMMAND} -E copy "${input}" "${_files}/gz/${name}"
                     COMMAND gzip -9nf "${_files}/gz/${name}"
                     DEPENDS "${input}"
                     VERBATIM)
  list(APPEND _generated "${_files}/gz/${name}.gz")
endforeach()

# The icon in the sizes that menus, launchers and software centres ask for: drawn from the SVG,
# except 64x64, which is the picture the program carries for its windows.
set(_icon_sizes 16 22 24 32 48 128 256)
find_program(VELKORA_RSVG_CONVERT rsvg-convert)
if(VELKORA_RSVG_CONVERT)
  foreach(size ${_icon_sizes})
    set(png "${_files}/icons/${size}x${size}/${VELKORA_APP_ID}.png")
    add_custom_command(OUTPUT "${png}"
                       COMMAND ${CMAKE_COMMAND} -E make_directory "${_files}/icons/${size}x${size}"
                       COMMAND "${VELKORA_RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${_resources}/velkora.svg"
                       DEPENDS "${_resources}/velkora.svg"
                       VERBATIM)
    list(APPEND _generated "${png}")
  endforeach()
else()
  message(STATUS "rsvg-convert not found (Debian's librsvg2-bin): the package gets the 64x64 and scalable icons only")
  set(_icon_sizes)
endif()
add_custom_target(velkora_package_files ALL DEPENDS ${_generated})

set(_deb COMPONENT deb EXCLUDE_FROM_ALL)
install(TARGETS velkora RUNTIME DESTINATION bin ${_deb})
# Stripped as dh_strip strips: no symbols, and no compiler notes.
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                      --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/velkora\"
                              COMMAND_ERROR_IS_FATAL ANY)"
        ${_deb})
install(FILES "${_resources}/help.mht" DESTINATION share/velkora ${_deb})
install(FILES "${_files}/${VELKORA_APP_ID}.desktop" DESTINATION share/applications ${_deb})
install(FILES "${_files}/${VELKORA_APP_ID}.metainfo.xml" DESTINATION share/metainfo ${_deb})
foreach(size ${_icon_sizes})
  install(FILES "${_files}/icons/${size}x${size}/${VELKORA_APP_ID}.png"
          DESTINATION share/icons/hicolor/${size}x${size}/apps ${_deb})
endforeach()
install(FILES "${_resources}/velkora.png" DESTINATION share/icons/hicolor/64x64/apps
        RENAME "${VELKORA_APP_ID}.png" ${_deb})
install(FILES "${_resources}/velkora.svg" DESTINATION share/icons/hicolor/scalable/apps
        RENAME "${VELKORA_APP_ID}.svg" ${_deb})
install(FILES "${_files}/gz/velkora.1.gz" DESTINATION share/man/man1 ${_deb})
# The whole package is ours (a native package): its change log is changelog.gz.
install(FILES "${_files}/copyright" "${_files}/gz/changelog.gz" DESTINATION share/doc/velkora ${_deb})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkora)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Tamrel Studio")
set(CPACK_PACKAGE_CONTACT "${VELKORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: what dpkg-shlibdeps finds the program linked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without a CJK font every Chinese text shows as boxes; Qt's own buttons in Chinese; Qt's Wayland
# platform for Wayland sessions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n, qt6-wayland")
if(VELKORA_SITE_HOST)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://${VELKORA_SITE_HOST}/")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "keeper of security matrix cards
Velkora keeps security matrix cards: the printed grid cards that games and
web sites hand out, where a login asks for the values at cells such as A1,
B2 and C3. Each card is recorded once; then one to three coordinates show
the answers, which can be copied, or typed into another program's login
form with Alt+P (or `velkora --type` bound to a key on Wayland).

The interface is in Chinese. The cards are kept in ~/.local/share/velkora.")
include(CPack)
