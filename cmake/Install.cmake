# The installation lays the program out as it runs from the build: the
# program, its three libraries, the command files and the default settings in
# one folder under the library directory (the program finds them beside
# itself), with a link to the program on the path, a desktop entry and the
# icon in the hicolor theme. The Debian package is CPack's DEB generator over
# these rules.
include(GNUInstallDirs)

set(TELLARO_INSTALL_FOLDER "${CMAKE_INSTALL_LIBDIR}/tellaro"
    CACHE STRING "Folder of the program and its files, under the install prefix")

install(TARGETS tellaro RUNTIME DESTINATION ${TELLARO_INSTALL_FOLDER})
install(TARGETS braxel fennick zindel LIBRARY DESTINATION ${TELLARO_INSTALL_FOLDER})
install(FILES
  config/tellaro.conf
  config/cctalkCommands.cfg
  config/cc1Commands.cfg
  config/cc2Command.cfg
  config/cc4Command.cfg
  DESTINATION ${TELLARO_INSTALL_FOLDER})

# bin/tellaro: a relative link, so that the tree may be unpacked anywhere.
file(RELATIVE_PATH tellaro_link_target
  "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${TELLARO_INSTALL_FOLDER}/tellaro")
set(tellaro_link "${CMAKE_BINARY_DIR}/install-link/tellaro")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/install-link")
file(CREATE_LINK "${tellaro_link_target}" "${tellaro_link}" SYMBOLIC)
install(FILES "${tellaro_link}" DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES config/tellaro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES config/icons/tellaro-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME tellaro.png)
endforeach()
install(FILES config/icons/tellaro.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# cpack -G DEB
set(CPACK_PACKAGE_NAME "tellaro")
set(CPACK_PACKAGE_VERSION "${TELLARO_VERSION_TEXT}")
set(CPACK_PACKAGE_VENDOR "Tellaro")
set(CPACK_PACKAGE_CONTACT "Tellaro developers <tellaro@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop console for ccTalk cash devices")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tests, operates and configures ccTalk cash devices (coin payout hoppers,\n note payout and recycler units, bill validators and coin acceptors) on one\n serial ccTalk bus, real or simulated.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
include(CPack)
