# Run at build time: makes a manual page from a program's --help with help2man, so the page and the
# help can never tell different switches.
#   -DHELP2MAN= -DPROGRAM= -DVERSION_STRING= -DNAME_TEXT= -DINCLUDE= -DOUTPUT=
execute_process(
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=${VERSION_STRING}
            --name=${NAME_TEXT} --include=${INCLUDE} --output=${OUTPUT}.new ${PROGRAM}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "help2man failed for ${PROGRAM}: ${result}")
endif()
file(READ ${OUTPUT}.new page)
# help2man takes a word that begins with a slash for a file name; here it is one of ish's switches,
# which a manual page shows in bold as text to type.
string(REGEX REPLACE "\\\\fI\\\\,(/[^ \\\\]*)\\\\/\\\\fP" "\\\\fB\\1\\\\fR" page "${page}")
file(WRITE ${OUTPUT} "${page}")
file(REMOVE ${OUTPUT}.new)
