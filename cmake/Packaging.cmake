# Installing Corvatine like any desktop program, and its Debian package:
#   bin/corvatine, bin/corvatine-sensors
#   share/corvatine/back1.jpg, back2.jpg          the start pictures, the menu entry's Path=
#   share/corvatine/autostart/corvatine.desktop   for the user to copy to ~/.config/autostart
#   share/applications/corvatine.desktop          the menu entry
#   share/icons/hicolor/NxN/apps/corvatine.png    the icon, drawn by the program's own code
#   share/icons/hicolor/scalable/apps/corvatine.svg  the same icon as a drawing
#   share/metainfo/io.github.corvatine.corvatine.metainfo.xml  for software centres
#   share/man/man1/corvatine.1.gz, corvatine-sensors.1.gz
#   share/doc/corvatine/copyright, changelog.gz, README.md.gz
# The executable knows its installed directory (CMAKE_INSTALL_FULL_BINDIR, see
# app/CMakeLists.txt), so configure the package's build with -DCMAKE_INSTALL_PREFIX=/usr.
# scripts/build-package builds the package with the distribution's flags; the target
# corvatine_packaged is everything it holds.
include(GNUInstallDirs)
# Read at configure time: a change to them configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_SOURCE_DIR}/packaging/description.txt
  ${PROJECT_SOURCE_DIR}/packaging/io.github.corvatine.corvatine.metainfo.xml)

set(CORVATINE_PICTURES_DIR "${CMAKE_INSTALL_FULL_DATADIR}/corvatine")
set(CORVATINE_DESKTOP_ENTRY "${PROJECT_BINARY_DIR}/packaging/corvatine.desktop")
set(CORVATINE_AUTOSTART_ENTRY "${PROJECT_BINARY_DIR}/packaging/autostart/corvatine.desktop")
configure_file(${PROJECT_SOURCE_DIR}/packaging/corvatine.desktop.in
               ${CORVATINE_DESKTOP_ENTRY} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/corvatine-autostart.desktop.in
               ${CORVATINE_AUTOSTART_ENTRY} @ONLY)

add_executable(corvatine_icon_writer ${PROJECT_SOURCE_DIR}/qt/IconWriter.cpp)
target_link_libraries(corvatine_icon_writer PRIVATE corvatine_qt)
set(CORVATINE_ICON_THEME "${PROJECT_BINARY_DIR}/packaging/hicolor")
add_custom_command(
  OUTPUT ${CORVATINE_ICON_THEME}/48x48/apps/corvatine.png
  COMMAND corvatine_icon_writer ${CORVATINE_ICON_THEME}
  DEPENDS corvatine_icon_writer
  COMMENT "Drawing the icon theme's pictures")
add_custom_target(corvatine_icons ALL DEPENDS ${CORVATINE_ICON_THEME}/48x48/apps/corvatine.png)

# Debian keeps manual pages and changelogs compressed, without a time stamp (-n), so two
# builds give the same bytes.
set(CORVATINE_COMPRESSED_DOCS)
foreach(document packaging/corvatine.1 packaging/corvatine-sensors.1 packaging/changelog README.md)
  get_filename_component(name ${document} NAME)
  set(compressed ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" gzip ${PROJECT_SOURCE_DIR}/${document}
            ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/${document}
    VERBATIM)
  list(APPEND CORVATINE_COMPRESSED_DOCS ${compressed})
endforeach()
add_custom_target(corvatine_docs ALL DEPENDS ${CORVATINE_COMPRESSED_DOCS})
add_custom_target(corvatine_packaged)
add_dependencies(corvatine_packaged corvatine corvatine-sensors corvatine_icons corvatine_docs)

set(CORVATINE_METAINFO io.github.corvatine.corvatine.metainfo.xml)
# The package is made from this repository, which holds its packaging too: a native
# package, its version the project's. The changelog's newest entry must be that version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog CORVATINE_CHANGELOG_TOP LIMIT_COUNT 1)
string(REPLACE "." "\\." CORVATINE_VERSION_PATTERN ${PROJECT_VERSION})
if(NOT CORVATINE_CHANGELOG_TOP MATCHES "^corvatine \\(${CORVATINE_VERSION_PATTERN}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with '${CORVATINE_CHANGELOG_TOP}', "
                      "not version ${PROJECT_VERSION}")
endif()

# The installed programs find Qt where the system keeps it: without a run path of their own
# (Qt's project set-up gives $ORIGIN ones), no start looks in vain beside the executable.
set_target_properties(corvatine corvatine-sensors PROPERTIES INSTALL_RPATH "")
install(TARGETS corvatine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# As Debian's own packages: the compilers' .comment notes go with the symbols (after the
# strip that the install of each target does).
find_program(CORVATINE_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy REQUIRED)
install(CODE "
  foreach(program corvatine corvatine-sensors)
    execute_process(COMMAND \"${CORVATINE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")
install(FILES ${PROJECT_SOURCE_DIR}/data/back1.jpg ${PROJECT_SOURCE_DIR}/data/back2.jpg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/corvatine)
install(FILES ${CORVATINE_AUTOSTART_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/corvatine/autostart)
install(FILES ${CORVATINE_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CORVATINE_ICON_THEME} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/corvatine.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${CORVATINE_METAINFO}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_BINARY_DIR}/packaging/corvatine.1.gz
              ${PROJECT_BINARY_DIR}/packaging/corvatine-sensors.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvatine)
# udev reads its rules from lib/udev/rules.d under the prefix; before 73-seat-late.rules,
# which turns the uaccess tag into the seated user's access.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/60-corvatine-panels.rules
        DESTINATION lib/udev/rules.d)
# The description of the settings file, its sections and the registry export format.
install(FILES ${PROJECT_BINARY_DIR}/packaging/README.md.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvatine)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvatine RENAME changelog.gz)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvatine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Corvatine developers <developers@corvatine.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/corvatine/corvatine")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hardware-sensor readings on a simulated 176 x 132 screen")
# One string, its lines as Debian wants them (at most 80 characters), after the summary;
# a CMake list would be joined with ';'.
file(READ ${PROJECT_SOURCE_DIR}/packaging/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the library scan cannot see them: Qt's X11 platform plugin,
# libjpeg (loaded for each decoding; jpeg_crop_scanline came with libjpeg-turbo 1.5), and
# the Liberation faces: Sans, which the window asks for where "MS Sans Serif" is missing,
# and Mono, which Debian gives for "Courier"; their widths are the ones the layout needs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, libjpeg62-turbo (>= 1:1.5.0), fonts-liberation")
# A Wayland session without Qt's Wayland plugin opens the window through Xwayland, where
# there is one; with the plugin it is a native Wayland window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_STRIP_FILES ON)
include(CPack)

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
add_test(NAME desktop_entries
         COMMAND ${DESKTOP_FILE_VALIDATE} ${CORVATINE_DESKTOP_ENTRY} ${CORVATINE_AUTOSTART_ENTRY})
set_tests_properties(desktop_entries PROPERTIES FAIL_REGULAR_EXPRESSION "error:|warning:")

find_program(APPSTREAMCLI appstreamcli REQUIRED)
add_test(NAME metainfo
         COMMAND ${APPSTREAMCLI} validate --no-net --pedantic
                 ${PROJECT_SOURCE_DIR}/packaging/${CORVATINE_METAINFO})
# The metainfo gives the screenshot's size; the picture scripts/screenshot made must have it.
file(READ ${PROJECT_SOURCE_DIR}/packaging/${CORVATINE_METAINFO} CORVATINE_METAINFO_TEXT)
string(REGEX MATCH "width=\"([0-9]+)\" height=\"([0-9]+)\"" _ "${CORVATINE_METAINFO_TEXT}")
find_program(IDENTIFY identify REQUIRED)
add_test(NAME metainfo_screenshot
         COMMAND ${IDENTIFY} -format "%wx%h" ${PROJECT_SOURCE_DIR}/docs/screenshot.png)
set_tests_properties(metainfo_screenshot PROPERTIES
  PASS_REGULAR_EXPRESSION "^${CMAKE_MATCH_1}x${CMAKE_MATCH_2}\n?$")
# The manual pages as man formats them: any warning of groff's fails.
find_program(MAN man REQUIRED)
foreach(page corvatine.1 corvatine-sensors.1)
  add_test(NAME manual_page_${page}
           COMMAND sh -c "MANWIDTH=80 \"$1\" --warnings -l \"$2\" 2>&1 >/dev/null" man
                   ${MAN} ${PROJECT_SOURCE_DIR}/packaging/${page})
  set_tests_properties(manual_page_${page} PROPERTIES FAIL_REGULAR_EXPRESSION ".")
endforeach()
add_test(NAME scalable_icon
         COMMAND ${PROJECT_SOURCE_DIR}/tests/install/scalable-icon-matches
                 ${PROJECT_SOURCE_DIR}/packaging/corvatine.svg ${CORVATINE_ICON_THEME})
