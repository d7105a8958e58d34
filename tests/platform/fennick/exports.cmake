# Fails unless the library's dynamic symbol table defines exactly the four
# operations. Run as: cmake -DNM=<nm> -DLIBRARY=<libfennick.so> -P exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" names "${listing}")
list(TRANSFORM names STRIP)
list(SORT names)
set(expected EncryptCC4Data EncryptHopperData EncryptHopperData1_2 calcCRC)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported: ${names}; expected: ${expected}")
endif()
