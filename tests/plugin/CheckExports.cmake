# Checks that the plug-in exports exactly its entry point and the 21 math routines.
# Run as: cmake -DNM=<nm> -DLIBRARY=<libvantor.so> -P CheckExports.cmake
set(expected
  BitwiseAnd BitwiseOr BitwiseXor RuntimeACos RuntimeASin RuntimeATan RuntimeATan2 RuntimeAbs
  RuntimeCeil RuntimeCos RuntimeExp RuntimeFloor RuntimeLog RuntimePow RuntimeRound RuntimeSign
  RuntimeSin RuntimeSqrt RuntimeTan ZEPHPluginMain rnd srnd)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^ ]+)$")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported: ${exported}\nexpected: ${expected}")
endif()
