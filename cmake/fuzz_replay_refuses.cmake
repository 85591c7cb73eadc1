# cmake -DREPLAY=<replay program> -DINPUT=<path> [-DEXPECT=<first word>] -P fuzz_replay_refuses.cmake
# Passes only when the replay fails with its message that there is nothing to replay (or, with
# EXPECT, the message that starts with that word).
if(NOT DEFINED EXPECT)
    set(EXPECT "no inputs")
endif()
execute_process(COMMAND ${REPLAY} ${INPUT} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
    message(FATAL_ERROR "the replay of ${INPUT} passed: ${out}")
endif()
if(NOT err MATCHES "^${EXPECT}")
    message(FATAL_ERROR "the replay of ${INPUT} failed (${result}) without saying \"${EXPECT}\": ${err}")
endif()
