# The Windows build's ZIP (cpack -G ZIP; tools/test-windows.sh): unpacked
# anywhere, it holds the program, the README with its pictures, the manual
# as text (ry-fg20.txt) and the sample board, each at the place the README
# names.
find_program(RY_GROFF groff)
if(RY_GROFF)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/ry-fg20.txt
    COMMAND ${CMAKE_COMMAND} -DGROFF=${RY_GROFF} -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/docs/ry-fg20.1
            -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/ry-fg20.txt
            -P ${CMAKE_CURRENT_SOURCE_DIR}/docs/render-manual-text.cmake
    DEPENDS docs/ry-fg20.1 docs/render-manual-text.cmake
    COMMENT "Rendering the manual page as text (ry-fg20.txt)")
  add_custom_target(ry-manual-text ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/ry-fg20.txt)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ry-fg20.txt DESTINATION .)
else()
  message(WARNING "No groff here: the package leaves out the manual as text (ry-fg20.txt)")
endif()
install(TARGETS ry-fg20 RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
install(FILES docs/bulletin.png docs/console.png DESTINATION docs)
install(FILES examples/board/RY-QUOTE.LIB examples/board/RY-QUOTE.CFG DESTINATION examples/board)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ry-fg20)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows-x64)
set(CPACK_STRIP_FILES ON)
# Everything in one folder named as the package: ry-fg20-VERSION-windows-x64/.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
