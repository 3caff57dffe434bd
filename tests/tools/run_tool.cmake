# Runs the program TOOL with the arguments ARGS (split as a shell would split them) on INPUT, on
# the lines of the file REPEAT fed to it endlessly, or on the words BEFORE and a blank followed
# by the character ENDLESS for ever, with no end of line, and checks its exit status, how many
# lines it printed, its last line and what it wrote to standard error. With MERGED, standard
# output and error are read as one stream, in the order written, and the counts and the last
# line are of both. With OUTPUT_FILE, standard output goes there and is not read. With
# ADDRESS_SPACE, it may map no more than that many bytes.
separate_arguments(args UNIX_COMMAND "${ARGS}")
set(tool ${TOOL})
if(DEFINED ADDRESS_SPACE)
  set(tool prlimit --as=${ADDRESS_SPACE} -- ${TOOL})
endif()
if(DEFINED REPEAT)
  file(READ ${REPEAT} lines)
  string(STRIP "${lines}" lines)
  set(run COMMAND yes "${lines}" COMMAND ${tool} ${args})
elseif(DEFINED ENDLESS)
  if(DEFINED BEFORE)
    string(APPEND BEFORE " ")  # after the value, since -D strips a trailing blank
  endif()
  # No ';' in the script: it would split the list. An empty BEFORE drops out of it, and $2 with it.
  set(run COMMAND sh -c "printf '%s' \"$2\" && yes \"$1\" | tr -d '\\n'" endless "${ENDLESS}"
          "${BEFORE}" COMMAND ${tool} ${args})
else()
  set(run COMMAND ${tool} ${args} INPUT_FILE ${INPUT})
endif()
# Endless input never ends, so a tool that reads on when it should stop hangs; the timeout
# reports it.
list(APPEND run RESULT_VARIABLE status TIMEOUT 30)
if(DEFINED OUTPUT_FILE)
  execute_process(${run} OUTPUT_FILE ${OUTPUT_FILE} ERROR_VARIABLE error)
  set(output "")
elseif(MERGED)
  execute_process(${run} OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(error "")
else()
  execute_process(${run} OUTPUT_VARIABLE output ERROR_VARIABLE error)
endif()

if(NOT status STREQUAL EXPECTED_STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${EXPECTED_STATUS}; stderr: ${error}")
endif()

string(REGEX MATCHALL "[^\n]*\n" lines "${output}")
list(LENGTH lines count)
if(NOT count EQUAL EXPECTED_LINES)
  message(FATAL_ERROR "printed ${count} lines, expected ${EXPECTED_LINES}")
endif()

if(DEFINED EXPECTED_LAST)
  list(GET lines -1 last)
  string(STRIP "${last}" last)
  if(NOT last STREQUAL EXPECTED_LAST)
    message(FATAL_ERROR "last line '${last}', expected '${EXPECTED_LAST}'")
  endif()
endif()

if(DEFINED EXPECTED_ERROR)
  if(NOT error MATCHES "${EXPECTED_ERROR}")
    message(FATAL_ERROR "stderr '${error}' does not match '${EXPECTED_ERROR}'")
  endif()
elseif(NOT error STREQUAL "")
  message(FATAL_ERROR "unexpected stderr: ${error}")
endif()
