# A program linked with fumibako_core alone needs no Qt library that draws: neither Qt Gui nor Qt
# Widgets. Run as: cmake -DPROGRAM=<path> -DREADELF=<readelf> -P check_no_gui.cmake
execute_process(COMMAND ${READELF} --dynamic ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "readelf failed on ${PROGRAM}")
endif()
if(NOT dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[libQt6Core\\.so")
    message(FATAL_ERROR "${PROGRAM} does not need Qt Core, so this check reads the wrong program:\n${dynamic}")
endif()
if(dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[(libQt6(Gui|Widgets)\\.so[^]]*)\\]")
    message(FATAL_ERROR "${PROGRAM} needs ${CMAKE_MATCH_1}")
endif()
