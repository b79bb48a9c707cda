# Run by ctest: the manual page renders without a single groff warning, style checks included, it
# shows every switch and option that the program's --help lists, and it has the SECTIONS asked for.
#   -DGROFF= -DPAGE= -DPROGRAM= [-DSECTIONS=NAME;NAME...]
execute_process(COMMAND ${GROFF} -ww -rCHECKSTYLE=3 -man -Tutf8 -z ${PAGE}
    RESULT_VARIABLE result ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff on ${PAGE} (${result}):\n${warnings}")
endif()

execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${PAGE} OUTPUT_VARIABLE shown RESULT_VARIABLE result)
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help)
string(REGEX REPLACE "[ \n]+" " " shown "${shown}")
string(REPLACE "\n" ";" help_lines "${help}")
set(tags 0)
foreach(line IN LISTS help_lines)
    # A switch or option line: indented, the switches, at least two spaces, what they do.
    if(line MATCHES "^ +([-/][^ ]*( [^ ]+)*)  +[^ ]")
        string(REGEX REPLACE "[ ]+" " " tag "${CMAKE_MATCH_1}")
        string(FIND "${shown}" "${tag}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${PAGE} does not show '${tag}' from --help")
        endif()
        math(EXPR tags "${tags} + 1")
    endif()
endforeach()
if(tags EQUAL 0)
    message(FATAL_ERROR "no switch or option found in the --help of ${PROGRAM}")
endif()
foreach(section IN LISTS SECTIONS)
    string(FIND "${shown}" " ${section} " at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${PAGE} has no section ${section}")
    endif()
endforeach()
