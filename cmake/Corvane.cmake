# Helpers for the per-library test, benchmark and fuzz targets.

# corvane_add_tests(<target> SOURCES ... LIBS ... [ENVIRONMENT ...] [LOCK <resource>])
# One test executable per library; every GoogleTest case becomes a CTest test.
function(corvane_add_tests target)
    if(NOT CORVANE_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "LOCK" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    set(lock)
    if(ARG_LOCK)
        # Tests that share something of the X server (keyboard focus, the clipboard) run one at a time.
        set(lock RESOURCE_LOCK ${ARG_LOCK})
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}" ${lock})
endfunction()

# corvane_add_benchmark(<target> SOURCES ... LIBS ...): built, never run by the tests.
function(corvane_add_benchmark target)
    if(NOT CORVANE_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
endfunction()

# corvane_add_fuzzer(<target> SOURCES ... LIBS ... CORPUS <dir>)
# With CORVANE_FUZZ the target is a libFuzzer binary; otherwise it is built with a small driver
# that replays every file of the corpus folder, and that replay runs as a test.
function(corvane_add_fuzzer target)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    if(CORVANE_FUZZ)
        add_executable(${target} ${ARG_SOURCES})
        target_link_libraries(${target} PRIVATE ${ARG_LIBS})
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    elseif(CORVANE_TESTS)
        add_executable(${target} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
        target_link_libraries(${target} PRIVATE ${ARG_LIBS})
        add_test(NAME ${target}.replay COMMAND ${target} ${ARG_CORPUS})
    endif()
endfunction()

# corvane_library_sources(<var>): the library's .cpp files, in its folder and subfolders, without
# its tests, benchmarks, fuzz targets and nested libraries (subfolders with a CMakeLists.txt).
function(corvane_library_sources var)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.cpp)
    set(result)
    foreach(f ${all})
        get_filename_component(dir ${f} DIRECTORY)
        set(keep TRUE)
        while(dir)
            if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
                set(keep FALSE)
            endif()
            get_filename_component(dir ${dir} DIRECTORY)
        endwhile()
        if(keep)
            list(APPEND result ${CMAKE_CURRENT_SOURCE_DIR}/${f})
        endif()
    endforeach()
    if(NOT result)
        message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: a library without sources")
    endif()
    set(${var} ${result} PARENT_SCOPE)
endfunction()
