# Read by ctest, not by cmake: fumibako_label_asked(LABEL VAR) sets VAR to whether this ctest was
# started with a -L (--label-regex) that matches LABEL. ctest runs every test its selection holds and
# has no label that is left out until asked for, so tests that must run only on request are added by a
# file this folder's tests include (TEST_INCLUDE_FILES) when this says so.
function(fumibako_label_asked label var)
    set(asked FALSE)
    # ctest reads this file itself, so its own command line is this process's.
    if(EXISTS /proc/self/cmdline)
        # Its arguments, split where the file has NUL bytes between them.
        file(STRINGS /proc/self/cmdline args)
        list(LENGTH args count)
        set(i 1)
        while(i LESS count)
            list(GET args ${i} option)
            math(EXPR i "${i} + 1")
            if((option STREQUAL "-L" OR option STREQUAL "--label-regex") AND i LESS count)
                list(GET args ${i} regex)
                if(label MATCHES "${regex}")
                    set(asked TRUE)
                endif()
            endif()
        endwhile()
    endif()
    set(${var} ${asked} PARENT_SCOPE)
endfunction()
