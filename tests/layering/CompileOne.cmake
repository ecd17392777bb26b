# Compiles `#include <HEADER>` with the flags in FLAGS (a response file).
# EXPECT=allowed: must compile. EXPECT=forbidden: must fail, and fail because
# the header is not found (not for some other error).
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/one_line.cpp "#include <${HEADER}>\n")
execute_process(COMMAND ${COMPILER} @${FLAGS} ${WORK}/one_line.cpp
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(EXPECT STREQUAL "allowed")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "#include <${HEADER}> should compile here:\n${out}")
  endif()
else()
  if(rc EQUAL 0)
    message(FATAL_ERROR "#include <${HEADER}> compiled, across a forbidden line")
  endif()
  if(NOT out MATCHES "${HEADER}[^\n]*(No such file or directory|file not found)")
    message(FATAL_ERROR "#include <${HEADER}> failed for another reason than a missing header:\n${out}")
  endif()
  message(STATUS "refused as it should be: ${HEADER}")
endif()
