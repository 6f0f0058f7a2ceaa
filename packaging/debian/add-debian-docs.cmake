# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the package's staging tree: puts
# the Debian changelog into the documentation directory as
# changelog.Debian.gz and gzips the README there, as Debian wants them
# (gzip -9n: no name, no time stamp); adds the copyright file beside them
# and lintian's overrides beside the other packages' ones. Only the package
# carries them; cmake --install leaves them out.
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
execute_process(COMMAND gzip -9nf "${docdir}/README.md" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${docdir}/README.md failed: ${status}")
endif()
file(COPY_FILE "${CPACK_RY_DEBIAN_COPYRIGHT}" "${docdir}/copyright")
file(CHMOD "${docdir}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# lintian's overrides: usr/share/lintian/overrides/ry-fg20, beside the
# documentation's share directory.
cmake_path(GET docdir PARENT_PATH sharedir)
cmake_path(GET sharedir PARENT_PATH sharedir)
file(MAKE_DIRECTORY "${sharedir}/lintian/overrides")
file(COPY_FILE "${CPACK_RY_LINTIAN_OVERRIDES}" "${sharedir}/lintian/overrides/ry-fg20")
file(CHMOD "${sharedir}/lintian/overrides/ry-fg20"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
