# Read by cpack (CPACK_PROJECT_CONFIG_FILE): the Debian package is made only
# of a build configured for the prefix /usr, the prefix its paths are for.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_TELLARO_CONFIGURED_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "The Debian package needs a build configured with "
    "-DCMAKE_INSTALL_PREFIX=/usr; this one has ${CPACK_TELLARO_CONFIGURED_PREFIX}.")
endif()
