# Installed into a prefix (cmake --install) and packaged for Debian (cpack -G
# DEB; tools/test-package.sh): the Linux layout.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS ry-fg20 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/ry-fg20.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/bulletin.png docs/console.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES examples/board/RY-QUOTE.LIB examples/board/RY-QUOTE.CFG
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/board)
# systemd units for a daily run per board. The service starts the program by
# its installed path, which is known only when installing (cmake --install
# --prefix; /usr in the Debian package): the unit is made from its template
# then, into the build tree, and installed from there.
set(RY_INSTALL_SYSTEMDUNITDIR lib/systemd/system CACHE STRING
    "Directory of the systemd units, relative to the prefix (or absolute)")
install(CODE "set(ry_unit_template [[${CMAKE_CURRENT_SOURCE_DIR}/packaging/systemd/ry-fg20@.service.in]])
set(ry_unit [[${CMAKE_CURRENT_BINARY_DIR}/packaging/ry-fg20@.service]])
set(CMAKE_INSTALL_FULL_BINDIR [[${CMAKE_INSTALL_BINDIR}]])")
install(CODE [[
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_FULL_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE)
configure_file("${ry_unit_template}" "${ry_unit}" @ONLY)
]])
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/ry-fg20@.service packaging/systemd/ry-fg20@.timer
        DESTINATION ${RY_INSTALL_SYSTEMDUNITDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ry-fg20)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package's version is PROJECT_VERSION-REVISION, the Debian revision
# taken from the top entry of packaging/debian/changelog.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/debian/changelog)
file(STRINGS packaging/debian/changelog ry_changelog_top LIMIT_COUNT 1)
if(ry_changelog_top MATCHES "^ry-fg20 \\(${PROJECT_VERSION}-([0-9]+)\\) ")
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_1})
else()
  message(WARNING "packaging/debian/changelog: the top entry is not for ${PROJECT_VERSION}"
                  " (${ry_changelog_top}); the package says ${PROJECT_VERSION}-1")
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
endif()
set(CPACK_PACKAGE_CONTACT "ry-fg20 maintainers <maintainers@ry-fg20.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quote of the day for bulletin boards")
set(CPACK_PACKAGE_DESCRIPTION
    "Each run takes the next (or a random) quote from the quote library\n\
RY-QUOTE.LIB, writes it into the board's bulletins QUOTE.ASC (CP437 text)\n\
and QUOTE.ANS (ANSI art), shows it on the console and moves the counter in\n\
RY-QUOTE.CFG on. Meant to run once a day, from cron or from the systemd\n\
timer ry-fg20@.timer that comes with it; a sample board is included.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian keeps its manual pages gzipped: the page is compressed in the
# package's staging tree (a plain cmake --install keeps it plain).
# The Debian changelog (changelog.Debian.gz) and the copyright file go in
# beside the README, which is gzipped there.
set(CPACK_RY_DEBIAN_CHANGELOG ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog)
set(CPACK_RY_DEBIAN_COPYRIGHT ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/copyright)
set(CPACK_RY_LINTIAN_OVERRIDES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/lintian-overrides)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/docs/compress-man-page.cmake
                            ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/add-debian-docs.cmake)
