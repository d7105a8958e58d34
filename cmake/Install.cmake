# The installation lays the program out as it runs from the build: the
# program, its three libraries and the command files in one folder under the
# library directory (the program finds them beside itself), the installation's
# settings (tellaro.conf) under etc/tellaro, with a link to the program on the
# path, a man page, a desktop entry and the icon in the hicolor theme. The
# Debian package is CPack's DEB generator over these rules
# (cmake/Package.cmake).
include(GNUInstallDirs)

set(TELLARO_INSTALL_FOLDER "${CMAKE_INSTALL_LIBDIR}/tellaro"
    CACHE STRING "Folder of the program and its files, under the install prefix")

install(TARGETS tellaro RUNTIME DESTINATION ${TELLARO_INSTALL_FOLDER})
install(TARGETS braxel fennick zindel LIBRARY DESTINATION ${TELLARO_INSTALL_FOLDER})
install(FILES
  config/cctalkCommands.cfg
  config/cc1Commands.cfg
  config/cc2Command.cfg
  config/cc4Command.cfg
  DESTINATION ${TELLARO_INSTALL_FOLDER})

# tellaro.conf is the site's to edit and may hold its devices' keys: it goes
# where the system keeps configuration, <prefix>/etc/tellaro, or /etc/tellaro
# for the prefix /usr (GNUInstallDirs' rule), readable by its owner and its
# group only (the package gives it the serial ports' group, packaging/postinst).
# The program finds it from its own folder: the relative path from the prefix
# to that folder is compiled in (platform/settings/installation_defaults.cpp),
# so that an installed tree may be unpacked anywhere.
set(tellaro_config_full "${CMAKE_INSTALL_FULL_SYSCONFDIR}/tellaro")
file(RELATIVE_PATH tellaro_config_from_prefix "${CMAKE_INSTALL_PREFIX}" "${tellaro_config_full}")
if(tellaro_config_from_prefix MATCHES "^\\.\\./")
  set(tellaro_config_destination "${tellaro_config_full}")
else()
  set(tellaro_config_destination "${CMAKE_INSTALL_SYSCONFDIR}/tellaro")
endif()
install(FILES config/tellaro.conf DESTINATION ${tellaro_config_destination}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
target_compile_definitions(settings PRIVATE
  TELLARO_INSTALL_FOLDER="${TELLARO_INSTALL_FOLDER}"
  TELLARO_CONFIG_FROM_PREFIX="${tellaro_config_from_prefix}")

# bin/tellaro: a relative link, so that the tree may be unpacked anywhere.
file(RELATIVE_PATH tellaro_link_target
  "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${TELLARO_INSTALL_FOLDER}/tellaro")
set(tellaro_link "${CMAKE_BINARY_DIR}/install-link/tellaro")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/install-link")
file(CREATE_LINK "${tellaro_link_target}" "${tellaro_link}" SYMBOLIC)
install(FILES "${tellaro_link}" DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man page and the Debian changelog, compressed as Debian has them:
# gzip -9n, without a name or time stamp, so that two builds give one file.
find_program(TELLARO_GZIP gzip REQUIRED)
function(tellaro_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${TELLARO_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
set(TELLARO_PACKAGE_MAINTAINER "Tellaro developers <tellaro@localhost>" CACHE STRING
  "The Debian package's maintainer and the author of its changelog entries, as Name <address>")
set(tellaro_packaging "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${tellaro_packaging}")
configure_file(packaging/tellaro.1 ${tellaro_packaging}/tellaro.1 @ONLY)
tellaro_gzip(${tellaro_packaging}/tellaro.1 ${tellaro_packaging}/tellaro.1.gz)
configure_file(packaging/changelog ${tellaro_packaging}/changelog @ONLY)
tellaro_gzip(${tellaro_packaging}/changelog ${tellaro_packaging}/changelog.Debian.gz)
add_custom_target(tellaro_docs ALL DEPENDS
  ${tellaro_packaging}/tellaro.1.gz ${tellaro_packaging}/changelog.Debian.gz)
install(FILES ${tellaro_packaging}/tellaro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${tellaro_packaging}/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tellaro)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME tellaro)

install(FILES config/tellaro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES config/icons/tellaro-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME tellaro.png)
endforeach()
install(FILES config/icons/tellaro.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

include(cmake/Package.cmake)
