# Installing Corvatine like any desktop program, and its Debian package:
#   bin/corvatine, bin/corvatine-sensors
#   share/corvatine/back1.jpg, back2.jpg          the start pictures, the menu entry's Path=
#   share/corvatine/autostart/corvatine.desktop   for the user to copy to ~/.config/autostart
#   share/applications/corvatine.desktop          the menu entry
#   share/icons/hicolor/NxN/apps/corvatine.png    the icon, drawn by the program's own code
# The executable knows its installed directory (CMAKE_INSTALL_FULL_BINDIR, see
# app/CMakeLists.txt), so configure the package's build with -DCMAKE_INSTALL_PREFIX=/usr.
include(GNUInstallDirs)

set(CORVATINE_PICTURES_DIR "${CMAKE_INSTALL_FULL_DATADIR}/corvatine")
set(CORVATINE_DESKTOP_ENTRY "${PROJECT_BINARY_DIR}/packaging/corvatine.desktop")
set(CORVATINE_AUTOSTART_ENTRY "${PROJECT_BINARY_DIR}/packaging/autostart/corvatine.desktop")
configure_file(${PROJECT_SOURCE_DIR}/packaging/corvatine.desktop.in
               ${CORVATINE_DESKTOP_ENTRY} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/corvatine-autostart.desktop.in
               ${CORVATINE_AUTOSTART_ENTRY} @ONLY)

add_executable(corvatine_icon_writer ${PROJECT_SOURCE_DIR}/app/IconWriter.cpp)
target_link_libraries(corvatine_icon_writer PRIVATE corvatine_window)
set(CORVATINE_ICON_THEME "${PROJECT_BINARY_DIR}/packaging/hicolor")
add_custom_command(
  OUTPUT ${CORVATINE_ICON_THEME}/48x48/apps/corvatine.png
  COMMAND corvatine_icon_writer ${CORVATINE_ICON_THEME}
  DEPENDS corvatine_icon_writer
  COMMENT "Drawing the icon theme's pictures")
add_custom_target(corvatine_icons ALL DEPENDS ${CORVATINE_ICON_THEME}/48x48/apps/corvatine.png)

install(TARGETS corvatine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/back1.jpg ${PROJECT_SOURCE_DIR}/data/back2.jpg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/corvatine)
install(FILES ${CORVATINE_AUTOSTART_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/corvatine/autostart)
install(FILES ${CORVATINE_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CORVATINE_ICON_THEME} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvatine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Corvatine developers <corvatine@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hardware-sensor readings on a simulated 176 x 132 screen")
set(CPACK_PACKAGE_DESCRIPTION
    "Corvatine shows the sensor readings that EVEREST publishes (on Linux, read from a "
    "registry export file, or else the machine's own sensors) on a small simulated screen, "
    "as lines of text over a picture or in a text mode, and hides into the notification area.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the library scan cannot see them: Qt's X11 platform plugin, and
# the Liberation faces: Sans, which the window asks for where "MS Sans Serif" is missing,
# and Mono, which Debian gives for "Courier"; their widths are the ones the layout needs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation")
set(CPACK_STRIP_FILES ON)
include(CPack)

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
add_test(NAME desktop_entries
         COMMAND ${DESKTOP_FILE_VALIDATE} ${CORVATINE_DESKTOP_ENTRY} ${CORVATINE_AUTOSTART_ENTRY})
set_tests_properties(desktop_entries PROPERTIES FAIL_REGULAR_EXPRESSION "error:|warning:")
