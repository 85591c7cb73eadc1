# Run by corvane_discover_suites after each build of a test executable: lists its GoogleTest suites
# and writes a CTest file with one test per suite, named <target>.<suite>, each running that suite's
# cases in one process (a suite with a case skipped passes when the others pass; the case says so in
# the test's output).
#   cmake -D TEST_TARGET=<name> -D TEST_EXECUTABLE=<file> -D TEST_WORKING_DIR=<dir> -D CTEST_FILE=<file>
#         [-D TEST_FILTER=<gtest filter>] [-D TEST_LAUNCHER=<command;argument;...>]
#         [-D TEST_PROPERTIES=<property;value;...>] -P gtest_suites.cmake
cmake_minimum_required(VERSION 3.25)

set(filter)
if(TEST_FILTER)
    set(filter "--gtest_filter=${TEST_FILTER}")
endif()
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests ${filter}
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# A suite's line starts at the margin ("Suite." or "Prefix/Suite.", perhaps with a comment after
# it); its cases are indented below it.
string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_/]*\\." suite_lines "${listing}")

# The part of the filter that excludes (after "-") still applies within each suite.
set(excluded)
if(TEST_FILTER MATCHES "-(.*)$")
    set(excluded "-${CMAKE_MATCH_1}")
endif()

set(properties)
foreach(item IN LISTS TEST_PROPERTIES)
    string(APPEND properties " [==[${item}]==]")
endforeach()

set(launcher)
foreach(item IN LISTS TEST_LAUNCHER)
    string(APPEND launcher "[==[${item}]==] ")
endforeach()

set(script "")
set(count 0)
foreach(line IN LISTS suite_lines)
    string(STRIP "${line}" suite)
    string(REGEX REPLACE "\\.$" "" suite "${suite}")
    if(suite MATCHES "(^|/)DISABLED_")
        continue()
    endif()
    set(name "${TEST_TARGET}.${suite}")
    string(APPEND script
        "add_test([==[${name}]==] ${launcher}[==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*${excluded}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]${properties})\n")
    math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
    string(APPEND script "add_test([==[${TEST_TARGET}_has_no_tests]==] [==[${TEST_TARGET}_has_no_tests]==])\n")
endif()
file(WRITE "${CTEST_FILE}" "${script}")
