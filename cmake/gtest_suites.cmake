# Run by corvane_discover_suites after each build of a test executable: lists its GoogleTest suites
# and writes a CTest file with one test per suite, named <target>.<suite>, each running that suite's
# cases in one process (a suite with a case skipped passes when the others pass; the case says so in
# the test's output). A suite whose name matches TEST_SPLIT (a regular expression) is one test per
# case instead, <target>.<suite>.<case>: its cases run side by side, each far from the time-out.
#   cmake -D TEST_TARGET=<name> -D TEST_EXECUTABLE=<file> -D TEST_WORKING_DIR=<dir> -D CTEST_FILE=<file>
#         [-D TEST_FILTER=<gtest filter>] [-D TEST_SPLIT=<regex>] [-D TEST_LAUNCHER=<command;argument;...>]
#         [-D TEST_PROPERTIES=<property;value;...>] [-D TEST_ENVIRONMENT=<modification;...>] -P gtest_suites.cmake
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
# it); its cases are indented below it ("Case" or "Prefix/Case/N", perhaps with a comment).
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" listing_lines "${listing}")
set(suites)
foreach(line IN LISTS listing_lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        set(cases_of_${suite})
    elseif(line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)" AND suite)
        list(APPEND cases_of_${suite} "${CMAKE_MATCH_1}")
    endif()
endforeach()

# The part of the filter that excludes (after "-") still applies within each suite.
set(excluded)
if(TEST_FILTER MATCHES "-(.*)$")
    set(excluded "-${CMAKE_MATCH_1}")
endif()

# The environment every test gets (its own home), beside what its properties set.
set(properties)
if(TEST_ENVIRONMENT)
    string(APPEND properties " ENVIRONMENT_MODIFICATION [==[${TEST_ENVIRONMENT}]==]")
endif()
foreach(item IN LISTS TEST_PROPERTIES)
    string(APPEND properties " [==[${item}]==]")
endforeach()

set(launcher)
foreach(item IN LISTS TEST_LAUNCHER)
    string(APPEND launcher "[==[${item}]==] ")
endforeach()

set(script "")
set(count 0)
foreach(suite IN LISTS suites)
    if(suite MATCHES "(^|/)DISABLED_")
        continue()
    endif()
    set(tests)
    if(TEST_SPLIT AND suite MATCHES "${TEST_SPLIT}")
        foreach(case IN LISTS cases_of_${suite})
            if(NOT case MATCHES "^DISABLED_")
                list(APPEND tests "${suite}.${case}|${suite}.${case}")
            endif()
        endforeach()
    else()
        list(APPEND tests "${suite}|${suite}.*")
    endif()
    foreach(test IN LISTS tests)
        string(REPLACE "|" ";" parts "${test}")
        list(GET parts 0 shown)
        list(GET parts 1 selected)
        set(name "${TEST_TARGET}.${shown}")
        string(APPEND script
            "add_test([==[${name}]==] ${launcher}[==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${selected}${excluded}]==])\n"
            "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]${properties})\n")
        math(EXPR count "${count} + 1")
    endforeach()
endforeach()
if(count EQUAL 0)
    string(APPEND script "add_test([==[${TEST_TARGET}_has_no_tests]==] [==[${TEST_TARGET}_has_no_tests]==])\n")
endif()
file(WRITE "${CTEST_FILE}" "${script}")
