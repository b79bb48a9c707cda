# Run by ctest: builds the file-type and application databases from the installed data as a desktop
# does, each tool silent, and checks that both know the types Fumibako opens.
#   -DDATA=<prefix>/share -DAPP_ID= -DUPDATE_MIME_DATABASE= -DUPDATE_DESKTOP_DATABASE=
foreach(step "${UPDATE_MIME_DATABASE};${DATA}/mime" "${UPDATE_DESKTOP_DATABASE};${DATA}/applications")
    # The folder is named on the search path, or the tool adds a note that it is not.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_DIRS=${DATA} ${step}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0 OR NOT err STREQUAL "" OR NOT out STREQUAL "")
        message(FATAL_ERROR "${step} (${result}):\n${out}${err}")
    endif()
endforeach()

file(STRINGS ${DATA}/mime/globs2 globs REGEX ":text/x-ish:")
if(NOT globs STREQUAL "50:text/x-ish:*.ish")
    message(FATAL_ERROR "the database names .ish as '${globs}'")
endif()
file(STRINGS ${DATA}/mime/subclasses parents REGEX "^text/x-ish ")
if(NOT parents STREQUAL "text/x-ish text/plain")
    message(FATAL_ERROR "ish text is not plain text to the database: '${parents}'")
endif()
foreach(type text/x-ish application/x-lha)
    file(STRINGS ${DATA}/applications/mimeinfo.cache handlers REGEX "^${type}=")
    if(NOT handlers MATCHES "${APP_ID}\\.desktop")
        message(FATAL_ERROR "no handler for ${type}: '${handlers}'")
    endif()
endforeach()
