# Test helpers shared by every test folder.
#
# fumibako_add_test(NAME SOURCES... [LIBS ...] [GTEST] [QTEST])
# Every test runs headless with a private runtime folder, so tests never meet each other's
# single-instance lock, busy lock or temporary file, and can include TestFiles.h.
find_package(GTest REQUIRED)

function(fumibako_add_test name)
    cmake_parse_arguments(ARG "GTEST;QTEST" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} fumibako_testfiles fumibako_warnings)
    if(ARG_GTEST)
        target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    if(ARG_QTEST)
        find_package(Qt6 REQUIRED COMPONENTS Test)
        target_link_libraries(${name} PRIVATE Qt6::Test)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
    fumibako_add_test_run(${name} ${name})
    if(ARG_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
endfunction()

# fumibako_add_test_run(NAME PROGRAM [VARIABLE=VALUE...])
# Runs the test program PROGRAM as the test NAME, headless with a private runtime folder and a home
# folder of its own like every test (nothing a test does reaches the user's home), with the
# environment given added: the same tests once more under other settings. The runtime folder's path is
# kept short, as a socket's path must be (108 bytes), even in a package builder's deep tree.
function(fumibako_add_test_run name program)
    set(runtime ${PROJECT_BINARY_DIR}/runtime/${name})
    file(MAKE_DIRECTORY ${runtime})
    file(CHMOD ${runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set(home ${CMAKE_CURRENT_BINARY_DIR}/home/${name})
    file(MAKE_DIRECTORY ${home})
    add_test(NAME ${name} COMMAND ${program})
    set(environment QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${runtime} LC_ALL=C.UTF-8 HOME=${home} ${ARGN})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        ENVIRONMENT_MODIFICATION "XDG_CONFIG_HOME=unset:;XDG_CACHE_HOME=unset:;XDG_DATA_HOME=unset:;XDG_STATE_HOME=unset:")
endfunction()
