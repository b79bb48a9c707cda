# One set of compiler warnings for every target of the build: libraries, programs, tests and
# benchmarks link fumibako_warnings. CI makes them errors (scripts/dev test sets FUMIBAKO_WERROR).
# The codec's own project includes this file too when it is built alone (the fuzz build).
include_guard(GLOBAL)

option(FUMIBAKO_WERROR "Treat compiler warnings as errors" OFF)

add_library(fumibako_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(fumibako_warnings INTERFACE -Wall -Wextra $<$<BOOL:${FUMIBAKO_WERROR}>:-Werror>)
endif()

# More for the codec and the library, which handle every byte of outside text: a value that changes
# sign or loses bits on the way to an index or a size, and a name that hides another, are errors there.
add_library(fumibako_strict_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(fumibako_strict_warnings INTERFACE -Wshadow -Wconversion -Wsign-conversion)
endif()

# Fails the configuration when a target that compiles code does not link fumibako_warnings, so a
# new target cannot slip past the warnings by being forgotten.
function(fumibako_check_warnings directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(libraries ${target} LINK_LIBRARIES)
        if(NOT "fumibako_warnings" IN_LIST libraries)
            message(FATAL_ERROR "${target} (${directory}) does not link fumibako_warnings")
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        fumibako_check_warnings(${subdirectory})
    endforeach()
endfunction()
