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
        # The replay fails when its corpus is missing or empty; one fuzz target shows it for all.
        get_property(refusal_shown GLOBAL PROPERTY CORVANE_FUZZ_REPLAY_REFUSAL_TESTED)
        if(NOT refusal_shown)
            set_property(GLOBAL PROPERTY CORVANE_FUZZ_REPLAY_REFUSAL_TESTED TRUE)
            set(empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty_corpus)
            file(MAKE_DIRECTORY ${empty})
            add_test(NAME fuzz_replay.refuses_a_missing_corpus
                COMMAND ${CMAKE_COMMAND} -DREPLAY=$<TARGET_FILE:${target}> -DINPUT=${ARG_CORPUS}/no-such-folder
                    -P ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_refuses.cmake)
            add_test(NAME fuzz_replay.refuses_an_empty_corpus
                COMMAND ${CMAKE_COMMAND} -DREPLAY=$<TARGET_FILE:${target}> -DINPUT=${empty}
                    -P ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_refuses.cmake)
        endif()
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

    # A target's moc step reruns only when a file it scanned last time changes, so a file that the
    # glob finds anew would go unscanned: when the folder's files change, its moc steps start over.
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.h)
    set_property(DIRECTORY APPEND PROPERTY CORVANE_MOC_INPUTS ${all} ${headers})
    get_property(deferred DIRECTORY PROPERTY CORVANE_MOC_DEFERRED)
    if(NOT deferred)
        set_property(DIRECTORY PROPERTY CORVANE_MOC_DEFERRED TRUE)
        cmake_language(DEFER CALL corvane_rescan_moc_on_new_files)
    endif()
endfunction()

# Called at the end of a folder that used corvane_library_sources (see there).
function(corvane_rescan_moc_on_new_files)
    get_property(inputs DIRECTORY PROPERTY CORVANE_MOC_INPUTS)
    list(SORT inputs)
    set(record ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/corvane_moc_inputs.txt)
    set(previous)
    if(EXISTS ${record})
        file(READ ${record} previous)
    endif()
    if(previous STREQUAL "${inputs}")
        return()
    endif()
    file(WRITE ${record} "${inputs}")
    get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(moc ${target} AUTOMOC)
        if(moc)
            file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
        endif()
    endforeach()
endfunction()

# corvane_optimise_tests_lightly(<folder>): in optimised builds, the targets of the tests/ and
# testing/ folders under <folder> compile at -Og. Their own code runs briefly; code generation at
# the build type's level cost a third of their compile time. Libraries and benchmarks keep it.
function(corvane_optimise_tests_lightly folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        get_target_property(source_dir ${target} SOURCE_DIR)
        if(source_dir MATCHES "/(tests|testing)$" AND type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
            target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Og>)
        endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder ${subfolders})
        corvane_optimise_tests_lightly(${subfolder})
    endforeach()
endfunction()

# corvane_batched_targets(<var> <folder> [TESTS_ONLY]): the targets under <folder> (only those of its
# tests/ and testing/ folders with TESTS_ONLY) that compile in batches when CORVANE_BATCHES is on.
function(corvane_batched_targets var folder)
    cmake_parse_arguments(ARG "TESTS_ONLY" "" "" ${ARGN})
    set(result)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        get_target_property(source_dir ${target} SOURCE_DIR)
        if(ARG_TESTS_ONLY AND NOT source_dir MATCHES "/(tests|testing)$")
            continue()
        endif()
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
            list(APPEND result ${target})
        endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder ${subfolders})
        corvane_batched_targets(inner ${subfolder} ${ARGN})
        list(APPEND result ${inner})
    endforeach()
    set(${var} ${result} PARENT_SCOPE)
endfunction()

# corvane_batch_sources(<var> <target>): the C++ sources of <target> that may share a batch, as
# absolute paths in the target's order (sources with SKIP_UNITY_BUILD_INCLUSION compile alone).
function(corvane_batch_sources var target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(result)
    foreach(source ${sources})
        if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "^\\$<")
            continue()
        endif()
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
        get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
        get_source_file_property(generated ${path} TARGET_DIRECTORY ${target} GENERATED)
        if(NOT skip AND NOT generated)
            list(APPEND result ${path})
        endif()
    endforeach()
    set(${var} ${result} PARENT_SCOPE)
endfunction()

# corvane_write_batched_sources(<file> <target>...): the sources of each target, a line
# "<target> <source relative to the tree's root>" each, for the check of file-local names
# (tools/file_local_names). The file changes only when its text does.
function(corvane_write_batched_sources file)
    set(text)
    foreach(target ${ARGN})
        corvane_batch_sources(sources ${target})
        foreach(source ${sources})
            file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
            string(APPEND text "${target} ${relative}\n")
        endforeach()
    endforeach()
    set(previous)
    if(EXISTS ${file})
        file(READ ${file} previous)
    endif()
    if(NOT previous STREQUAL text)
        file(WRITE ${file} "${text}")
    endif()
endfunction()

# corvane_compile_in_batches(<target>): the target compiles its sources in batches (CMake's unity
# builds): its files spend most of their time parsing the same Qt and project headers, which a
# batch parses once. Each folder's sources form batches of their own, about eight sources each,
# so a new file shifts only its folder's batches. Two guards keep a batch from changing what a
# file means: every source but the first of its batch is also compiled on its own, with
# -fsyntax-only, in the object library <target>_alone (built with everything, never linked), so a
# file that compiles only on a neighbour's includes or helpers fails there; and the test
# file_local_names fails when two sources of one batched target keep the same name to themselves.
function(corvane_compile_in_batches target)
    corvane_batch_sources(sources ${target})
    if(NOT sources)
        return()
    endif()
    # Sources by folder, in the target's order.
    set(folders)
    foreach(source ${sources})
        get_filename_component(dir ${source} DIRECTORY)
        file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
        string(MAKE_C_IDENTIFIER "${dir}" key)
        if(NOT key IN_LIST folders)
            list(APPEND folders ${key})
            set(files_${key})
        endif()
        list(APPEND files_${key} ${source})
    endforeach()
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(alone)
    set(unity_sources)
    foreach(key ${folders})
        list(LENGTH files_${key} count)
        math(EXPR batches "(${count} + 7) / 8")
        set(index 0)
        set(previous -1)
        foreach(source ${files_${key}})
            # Batch sizes differ by one at most: nine files make batches of five and four.
            math(EXPR batch "${index} * ${batches} / ${count}")
            set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                PROPERTIES UNITY_GROUP ${key}_${batch})
            if(batch EQUAL previous)
                list(APPEND alone ${source})
            endif()
            set(previous ${batch})
            math(EXPR index "${index} + 1")
        endforeach()
        foreach(batch RANGE 1 ${batches})
            math(EXPR batch "${batch} - 1")
            list(APPEND unity_sources ${binary_dir}/CMakeFiles/${target}.dir/Unity/unity_${key}_${batch}_cxx.cxx)
        endforeach()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # A class that holds a type of its file's anonymous namespace is sound in a .cpp file; GCC
    # warns about it when the file is not the compiled file, as in a batch. Off for the batches
    # only: every other compile, <target>_alone's among them, keeps it for the headers.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_source_files_properties(${unity_sources} TARGET_DIRECTORY ${target}
            PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    endif()
    if(alone)
        corvane_compile_alone(${target} ${alone})
    endif()
endfunction()

# corvane_compile_alone(<target> <source>...): the object library <target>_alone checks that each
# source compiles on its own with <target>'s settings (-fsyntax-only; its objects are empty files).
function(corvane_compile_alone target)
    set(check ${target}_alone)
    add_library(${check} OBJECT ${ARGN})
    foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES LINK_LIBRARIES)
        get_target_property(value ${target} ${property})
        if(value)
            set_property(TARGET ${check} PROPERTY ${property} "${value}")
        endif()
    endforeach()
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(autouic ${target} AUTOUIC)
    if(automoc OR autouic)
        # The moc and uic outputs the sources include.
        get_target_property(binary_dir ${target} BINARY_DIR)
        target_include_directories(${check} PRIVATE ${binary_dir}/${target}_autogen/include)
        add_dependencies(${check} ${target}_autogen)
    endif()
    get_target_property(dependencies ${target} MANUALLY_ADDED_DEPENDENCIES)
    if(dependencies)
        add_dependencies(${check} ${dependencies})
    endif()
    set_target_properties(${check} PROPERTIES
        CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/syntax_only.sh
        AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF)
endfunction()
