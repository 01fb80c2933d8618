# Runs PROGRAM with ARGS and compares what it prints with the file EXPECTED, the time of
# day written as hh:mm:ss there.
separate_arguments(arguments UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${PROGRAM} ${arguments}
  OUTPUT_VARIABLE output RESULT_VARIABLE status TIMEOUT 30)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} ended with ${status}:\n${output}")
endif()
string(REGEX REPLACE "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]" "hh:mm:ss" output "${output}")
file(READ "${EXPECTED}" expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} printed:\n${output}\nexpected (${EXPECTED}):\n${expected}")
endif()
