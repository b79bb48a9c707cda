# The library offers the program exactly its four functions and nothing else, under its own soname.
# Run as: cmake -DLIBRARY=<path> -DREADELF=<readelf> -P check_exports.cmake
execute_process(COMMAND ${READELF} --wide --dyn-syms ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
set(exported)
string(REPLACE "\n" ";" lines "${symbols}")
foreach(line IN LISTS lines)
    # Num: Value Size Type Bind Vis Ndx Name: a defined (Ndx not UND) global or weak symbol.
    if(line MATCHES "^ *[0-9]+: +[0-9a-f]+ +[0-9]+ +[A-Z_]+ +(GLOBAL|WEAK|GNU_UNIQUE) +[A-Z]+ +([0-9]+|ABS) +([^ ]+)")
        list(APPEND exported "${CMAKE_MATCH_3}")
    endif()
endforeach()
list(SORT exported)
set(expected Ish IshFileList IshGetRunning IshGetVersion)
if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "exported: ${exported}\nexpected: ${expected}")
endif()

execute_process(COMMAND ${READELF} --dynamic ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libish32\\.so\\]")
    message(FATAL_ERROR "the soname is not libish32.so:\n${dynamic}")
endif()
