# Runs the 32-bit check program. Some kernels execute no 32-bit programs (they lack IA-32
# emulation; the shell may then take the program for a script): when the program's first line
# does not appear, it runs again under the user-mode emulator qemu-i386, if installed.
# Run as: cmake -DPROGRAM=<check32_host> -P RunCheck32.cmake
set(started "check32: running")
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT output MATCHES "${started}")
  find_program(EMULATOR qemu-i386)
  if(NOT EMULATOR)
    message(FATAL_ERROR "this system does not run 32-bit programs (${errors}); "
                        "install qemu-user to run the check under emulation")
  endif()
  message(STATUS "32-bit programs do not run here; running the check under ${EMULATOR}")
  execute_process(COMMAND ${EMULATOR} ${PROGRAM}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
endif()
message(STATUS "${output}${errors}")
if(NOT status STREQUAL "0" OR NOT output MATCHES "${started}")
  message(FATAL_ERROR "${PROGRAM} failed (${status})")
endif()
