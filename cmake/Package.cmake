# cpack -G DEB: the Debian package over the install rules (cmake/Install.cmake).
# Its binaries are stripped and their symbols go to a package of their own
# (tellaro-dbgsym); dpkg-shlibdeps finds the dependencies; tellaro.conf is a
# conffile, which dpkg keeps when the site has edited it (packaging/preinst
# carries an edited one over from the program's folder, where 0.1.0 had it;
# packaging/postinst gives it the group dialout).
set(CPACK_PACKAGE_NAME "tellaro")
set(CPACK_PACKAGE_VERSION "${TELLARO_VERSION_TEXT}")
# The package's own revision: its changelog's first entry is this version.
set(CPACK_DEBIAN_PACKAGE_RELEASE "1")
set(CPACK_PACKAGE_VENDOR "Tellaro")
set(CPACK_PACKAGE_CONTACT "${TELLARO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TELLARO_PACKAGE_MAINTAINER}")
# The synopsis, then the extended description, which CPack puts after it
# with one space before each line.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop console for ccTalk cash devices")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tests, operates and configures ccTalk cash devices (coin payout hoppers,
note payout and recycler units, bill validators and coin acceptors) on one
serial ccTalk bus, real or simulated.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
configure_file(packaging/conffiles.in ${tellaro_packaging}/conffiles @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${tellaro_packaging}/conffiles;${CMAKE_SOURCE_DIR}/packaging/preinst;${CMAKE_SOURCE_DIR}/packaging/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package's paths are those of the prefix /usr (tellaro.conf in
# /etc/tellaro): a build for another prefix cannot be packaged.
set(CPACK_TELLARO_CONFIGURED_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_SOURCE_DIR}/cmake/PackagePrefixCheck.cmake")
set(CPACK_GENERATOR "DEB")
include(CPack)
