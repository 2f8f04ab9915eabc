# The Debian package `zoqiinfo` of both programs, made by `cpack -G DEB` in a
# build folder (scripts/package.sh makes one without the tests). It holds what
# `cmake --install` installs, under /usr: the programs, their manual pages,
# the scan's documentation and the bash completion. Its dependencies are computed from the shared
# libraries the programs use (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_PACKAGE_NAME zoqiinfo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "zoqiinfo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "probe and scanner of audio instrument plug-ins")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "zoqiinfo loads one audio instrument plug-in in its own process and writes\n"
    "a plain-text info file of its automatable parameters. zoqiscan finds the\n"
    "plug-ins under a set of folders, probes each with zoqiinfo in a child\n"
    "process, in parallel and under time limits, and writes the results as a\n"
    "JSON document and an HTML report.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(ZOQ_PACKAGE_MAINTAINER "zoqiinfo developers <zoqiinfo@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZOQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# zoqiinfo_0.2.0_amd64.deb: name, version and architecture as Debian writes them.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
