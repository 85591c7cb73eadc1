# cmake -DHOME_FOLDER=<folder> -DPROGRAM=<test program> -DFILTER=<gtest filter> [-DLAUNCHER=<command;...>]
#       -P fresh_home_check.cmake
# Tests run as on a fresh machine: a home that holds nothing (not even .cache), outside the
# temporary folder, and none of the test run's own folders named. Passes when they pass and leave
# the home as empty as they found it.
file(REMOVE_RECURSE "${HOME_FOLDER}")
file(MAKE_DIRECTORY "${HOME_FOLDER}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=CORVANE_TEST_HOME --unset=XDG_CACHE_HOME --unset=XDG_CONFIG_HOME
        --unset=XDG_DATA_HOME --unset=XDG_STATE_HOME "HOME=${HOME_FOLDER}" ${LAUNCHER} "${PROGRAM}" "--gtest_filter=${FILTER}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_filter=${FILTER} failed (${result}) with an empty home:\n${output}")
endif()
file(GLOB_RECURSE left LIST_DIRECTORIES true "${HOME_FOLDER}/*")
if(left)
    string(REPLACE ";" "\n" left "${left}")
    message(FATAL_ERROR "${PROGRAM} --gtest_filter=${FILTER} left in an empty home:\n${left}")
endif()
file(REMOVE_RECURSE "${HOME_FOLDER}")
