# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the package's staging tree: puts
# the Debian changelog into the documentation directory as
# changelog.Debian.gz, gzipped as Debian wants it (gzip -9n: no name, no time
# stamp). Only the package carries it; cmake --install leaves it out.
file(GLOB_RECURSE readmes "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/ry-fg20/README.md")
list(LENGTH readmes count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "no single share/doc/ry-fg20 under ${CPACK_TEMPORARY_DIRECTORY}: ${readmes}")
endif()
cmake_path(GET readmes PARENT_PATH docdir)
execute_process(
  COMMAND gzip -9nc "${CPACK_RY_DEBIAN_CHANGELOG}"
  OUTPUT_FILE "${docdir}/changelog.Debian.gz"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${CPACK_RY_DEBIAN_CHANGELOG} failed: ${status}")
endif()
file(CHMOD "${docdir}/changelog.Debian.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
