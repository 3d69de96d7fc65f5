# Helpers shared by every folder's CMakeLists.txt.

# Warnings for our own code only.
function(qv_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# qv_library(<target> SOURCES ... [LIBS ...] [PRIVATE_LIBS ...])
# A shared library of ours; headers are included by path from the repository root.
function(qv_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${target} SHARED ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    qv_warnings(${target})
endfunction()

# qv_deliverable(<target> SOURCES ... [LIBS ...])
# A deliverable of the system: a shared library the host loads from its plugin folder.
function(qv_deliverable target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
    qv_library(${target} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} PRIVATE_LIBS ${ARG_PRIVATE_LIBS})
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QV_PLUGIN_DIR}
                                               PREFIX "")
endfunction()

# qv_test(<target> SOURCES ... [LIBS ...])
# A GoogleTest executable registered with CTest.
function(qv_test target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main
                                            GTest::gmock Threads::Threads)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    qv_warnings(${target})
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# QV_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer. Every
# finding stops the program (no recovery), so a test that trips one fails.
option(QV_SANITIZE "Build with -fsanitize=address,undefined" OFF)
if(QV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
