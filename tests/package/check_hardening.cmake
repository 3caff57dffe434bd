# Checks that BINARY was linked hardened: a position-independent executable, with read-only
# relocations bound at start and the stack protector in use.
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} -h -l -d --dyn-syms -W ${BINARY}
                OUTPUT_VARIABLE elf RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${BINARY}")
endif()
foreach(needed "DYN \\(Position-Independent Executable" "GNU_RELRO" "BIND_NOW" "Flags: NOW PIE"
               "__stack_chk_fail")
  if(NOT elf MATCHES "${needed}")
    message(FATAL_ERROR "${BINARY} is not hardened: no '${needed}' in readelf's output")
  endif()
endforeach()
