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
    # The plugin folder as shipped holds every deliverable (see qv_plugin_folder).
    set_property(GLOBAL APPEND PROPERTY QV_DELIVERABLES ${target})
endfunction()

# qv_sanitizer_defaults(<target>)
# In a sanitized build, gives an executable our defaults of the sanitizers' runtime
# (SanitizerDefaults.cpp); nothing otherwise. Every test program has them; programs the tests run
# as child processes call it themselves.
function(qv_sanitizer_defaults target)
    if(QV_SANITIZE)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
    endif()
endfunction()

# qv_test(<target> SOURCES ... [LIBS ...] [LABELS ...])
# A GoogleTest executable registered with CTest.
function(qv_test target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    qv_sanitizer_defaults(${target})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main
                                            GTest::gmock Threads::Threads)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    qv_warnings(${target})
    set(labels)
    if(ARG_LABELS)
        set(labels LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QV_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${labels})
endfunction()

# qv_acceptance_test(<target> SOURCES ...)
# A deliverable's acceptance cases (label "acceptance"): they run the host executable on the
# whole plugin folder, so they are built after it and every deliverable in it.
function(qv_acceptance_test target)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    if(NOT BUILD_TESTING OR NOT EXISTS ${PROJECT_SOURCE_DIR}/apps/plotvane/CMakeLists.txt)
        return()
    endif()
    qv_test(${target} SOURCES ${ARG_SOURCES} LIBS platform_testkit_acceptance LABELS acceptance)
    add_dependencies(${target} qv_plugin_folder)
endfunction()

# QV_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer. Every
# finding stops the program (no recovery), so a test that trips one fails. The build is there to
# find faults, not to be fast: -O1 with line tables only compiles in about two thirds of the time
# of -O2 -g and still names the file and line of every frame of a report. GCC 12 warns of
# uninitialised members inside libstdc++'s <regex> once the sanitizers instrument it, which it
# does not without them: that warning is left to the normal build. Benchmarks are left out (see
# the root CMakeLists.txt).
option(QV_SANITIZE "Build with -fsanitize=address,undefined" OFF)
if(QV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer -O1 -g1 -Wno-maybe-uninitialized)
    add_link_options(-fsanitize=address,undefined)
endif()
