# Renders the manual page as plain text for the Windows package: no
# overstriking, no escape sequences, CR LF line ends for Notepad.
# cmake -DGROFF=... -DPAGE=docs/ry-fg20.1 -DOUTPUT=ry-fg20.txt -P docs/render-manual-text.cmake
execute_process(
  COMMAND ${GROFF} -man -Tascii -P-cbou -rLL=78n "${PAGE}"
  OUTPUT_VARIABLE text
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "${GROFF} ${PAGE} failed (${status}): ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
