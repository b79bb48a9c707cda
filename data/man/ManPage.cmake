# Run at build time: makes a manual page from a program's --help with help2man, so the page and the
# help can never tell different switches.
#   -DHELP2MAN= -DPROGRAM= -DNAME_TEXT= -DINCLUDE= -DOUTPUT= [-DVERSION_STRING=]
set(version_option)
if(VERSION_STRING)
    set(version_option --version-string=${VERSION_STRING})
endif()
execute_process(
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr ${version_option}
            --name=${NAME_TEXT} --include=${INCLUDE} --output=${OUTPUT}.new ${PROGRAM}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "help2man failed for ${PROGRAM}: ${result}")
endif()
file(READ ${OUTPUT}.new page)

# help2man takes a word that begins with a slash for a file name and sets it in italics; ish's
# switches are no file names. They stay plain in the text, and a list entry of switches shows them
# in bold as text to type, with what is to be filled in (FILE, PATTERN) in italics.
string(REGEX REPLACE "\\\\fI\\\\,(/[^ \\\\]*)\\\\/\\\\fP" "\\1" page "${page}")
string(REGEX MATCHALL "\n\\.TP\n/[^\n]*\n" entries "${page}")
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\n\\.TP\n(.*)\n$" "\\1" tag "${entry}")
    string(REPLACE " " ";" words "${tag}")
    set(shown)
    foreach(word IN LISTS words)
        if(word MATCHES "^(/[^=]*=)(.+)$")
            list(APPEND shown "\\fB${CMAKE_MATCH_1}\\fI${CMAKE_MATCH_2}\\fR")
        elseif(word MATCHES "^/")
            list(APPEND shown "\\fB${word}\\fR")
        else()
            list(APPEND shown "\\fI${word}\\fR")
        endif()
    endforeach()
    list(JOIN shown " " shown)
    string(REPLACE "${entry}" "\n.TP\n${shown}\n" page "${page}")
endforeach()
# A program's "Exit status:" paragraph, which help2man sets as a part of the options, is the section
# that manual pages give it, where it stands: after the options.
string(REPLACE "\n.SS \"Exit status:\"\n" "\n.SH \"EXIT STATUS\"\n" page "${page}")
file(WRITE ${OUTPUT} "${page}")
file(REMOVE ${OUTPUT}.new)
