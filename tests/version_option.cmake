# "--version" of each program in PROGRAMS (a list of paths): exactly one line,
# EXPECTED, and status 0, without reading input or starting a session.
# cmake -DPROGRAMS="path/brevola;path/brevola-uci" -DEXPECTED="Brevola 1.0.0 (portable build)"
#       -P version_option.cmake
set(failed FALSE)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${program} --version
    INPUT_FILE /dev/null OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status
    TIMEOUT 10)
  if(NOT status STREQUAL "0")
    message(SEND_ERROR "${program} --version ended with status ${status}")
    set(failed TRUE)
  endif()
  if(NOT out STREQUAL "${EXPECTED}\n" OR NOT err STREQUAL "")
    message(SEND_ERROR "${program} --version printed\n${out}${err}instead of\n${EXPECTED}")
    set(failed TRUE)
  endif()
endforeach()
if(NOT failed)
  message(STATUS "${EXPECTED}: ${PROGRAMS}")
endif()
