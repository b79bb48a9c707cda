# Run by ctest: makes the Debian package from the build, checks its files, their modes, its
# dependencies and where the program finds its library, and has lintian look for errors.
#   -DBUILD_DIR= -DSCRATCH= -DCPACK= -DDPKG_DEB= -DLINTIAN= -DREADELF=
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CPACK} -G DEB -B ${SCRATCH} --config ${BUILD_DIR}/CPackConfig.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB debs ${SCRATCH}/fumibako_*.deb)
list(LENGTH debs count)
if(NOT result EQUAL 0 OR NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made '${debs}' (${result}):\n${out}")
endif()

# Every file, no more and no less, with the mode it must have.
execute_process(COMMAND ${DPKG_DEB} --contents ${debs} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
message(STATUS "Package contents:\n${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(found)
foreach(line IN LISTS lines)
    if(line MATCHES "^(-[rwx-]+) root/root +[0-9]+ [0-9-]+ [0-9:]+ \\./(.*)$")
        list(APPEND found "${CMAKE_MATCH_2} ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^d" AND NOT line MATCHES "^drwxr-xr-x root/root ")
        message(FATAL_ERROR "directory with a wrong mode or owner: ${line}")
    elseif(NOT line STREQUAL "" AND NOT line MATCHES "^d")
        message(FATAL_ERROR "not a plain file owned by root: ${line}")
    endif()
endforeach()
set(expected
    "usr/bin/fumibako -rwxr-xr-x"
    "usr/bin/ish -rwxr-xr-x"
    "usr/lib/fumibako/libish32.so -rw-r--r--"
    "usr/share/applications/org.example.Fumibako.desktop -rw-r--r--"
    "usr/share/doc/fumibako/changelog.gz -rw-r--r--"
    "usr/share/doc/fumibako/copyright -rw-r--r--"
    "usr/share/doc/fumibako/ish-format.md -rw-r--r--"
    "usr/share/icons/hicolor/scalable/apps/org.example.Fumibako.svg -rw-r--r--"
    "usr/share/man/man1/fumibako.1.gz -rw-r--r--"
    "usr/share/man/man1/ish.1.gz -rw-r--r--"
    "usr/share/metainfo/org.example.Fumibako.metainfo.xml -rw-r--r--"
    "usr/share/mime/packages/org.example.Fumibako.xml -rw-r--r--")
list(SORT found)
if(NOT found STREQUAL expected)
    string(REPLACE ";" "\n  " found_text "${found}")
    string(REPLACE ";" "\n  " expected_text "${expected}")
    message(FATAL_ERROR "package holds\n  ${found_text}\ninstead of\n  ${expected_text}")
endif()

# dpkg-shlibdeps found what the programs link against.
execute_process(COMMAND ${DPKG_DEB} --field ${debs} Depends OUTPUT_VARIABLE depends)
foreach(package libc6 libstdc\\+\\+6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6)
    if(NOT depends MATCHES "(^|, )${package} \\(>= [0-9.]+\\)")
        message(FATAL_ERROR "Depends lacks ${package}: ${depends}")
    endif()
endforeach()

# The installed program loads libish32.so by name from its own library folder.
execute_process(COMMAND ${DPKG_DEB} --extract ${debs} ${SCRATCH}/root)
execute_process(COMMAND ${READELF} --dynamic ${SCRATCH}/root/usr/bin/fumibako OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "\\(RUNPATH\\)[^\n]*\\[\\$ORIGIN/\\.\\./lib/fumibako\\]")
    message(FATAL_ERROR "fumibako does not look for its library in /usr/lib/fumibako:\n${dynamic}")
endif()
execute_process(COMMAND ${SCRATCH}/root/usr/bin/ish --version OUTPUT_VARIABLE version RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version MATCHES "^ish \\(Fumibako\\) [0-9.]+\n")
    message(FATAL_ERROR "the packaged ish says '${version}' (${result})")
endif()

execute_process(COMMAND ${LINTIAN} --fail-on error ${debs}
    RESULT_VARIABLE result OUTPUT_VARIABLE tags ERROR_VARIABLE lintian_err)
message(STATUS "lintian:\n${tags}")
if(NOT result EQUAL 0 OR tags MATCHES "(^|\n)E: ")
    message(FATAL_ERROR "lintian finds errors (${result}):\n${tags}${lintian_err}")
endif()
