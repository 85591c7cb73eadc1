# Helpers for the per-library test, benchmark and fuzz targets.

# corvane_add_tests(<target> SOURCES ... LIBS ... [ENVIRONMENT ...])
# One test executable per library; every GoogleTest case becomes a CTest test.
function(corvane_add_tests target)
    if(NOT CORVANE_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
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
