# Run by ctest: cmake --install into PREFIX, then check the installed tree as a desktop and a shell
# read it. The tree stays for the tests that use it and goes at the next run.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(desktop ${PREFIX}/${DATADIR}/applications/${APP_ID}.desktop)
set(metainfo ${PREFIX}/${DATADIR}/metainfo/${APP_ID}.metainfo.xml)
foreach(path
        ${PREFIX}/${BINDIR}/fumibako
        ${PREFIX}/${BINDIR}/ish
        ${PREFIX}/${LIBDIR}/libish32.so
        ${PREFIX}/${MANDIR}/man1/fumibako.1.gz
        ${PREFIX}/${MANDIR}/man1/ish.1.gz
        ${PREFIX}/${DATADIR}/mime/packages/${APP_ID}.xml
        ${PREFIX}/${DOCDIR}/ish-format.md
        ${desktop}
        ${metainfo}
        ${PREFIX}/${DATADIR}/icons/hicolor/scalable/apps/${APP_ID}.svg)
    if(NOT EXISTS ${path})
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

# The menu entry starts the installed program with the file it was given and names the installed icon.
file(STRINGS ${desktop} exec_line REGEX "^Exec=")
file(STRINGS ${desktop} icon_line REGEX "^Icon=")
if(NOT exec_line STREQUAL "Exec=fumibako %f" OR NOT icon_line STREQUAL "Icon=${APP_ID}")
    message(FATAL_ERROR "desktop entry names ${exec_line} and ${icon_line}")
endif()

# The installed programs answer without a display, each finding the installed library.
execute_process(COMMAND ${PREFIX}/${BINDIR}/fumibako --version
    RESULT_VARIABLE result OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT version STREQUAL "Fumibako 1.00")
    message(FATAL_ERROR "installed program says '${version}' (${result})")
endif()
execute_process(COMMAND ${PREFIX}/${BINDIR}/ish --version
    RESULT_VARIABLE result OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT version MATCHES "^ish \\(Fumibako\\) 1\\.00\n")
    message(FATAL_ERROR "installed ish says '${version}' (${result})")
endif()

execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${desktop} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate rejects ${desktop}")
endif()
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${metainfo} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli rejects ${metainfo}")
endif()
