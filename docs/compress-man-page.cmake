# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) after the files are installed into
# the staging tree and before the package is made: gzips the manual page
# there, as Debian expects (gzip -9n: no name, no time stamp).
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/ry-fg20.1")
list(FILTER pages INCLUDE REGEX "/man1/ry-fg20\\.1$")
if(NOT pages)
  message(FATAL_ERROR "no manual page under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed: ${status}")
  endif()
endforeach()
