# The functions that define the tree's targets, each target in its folder's CMakeLists.txt: what a
# target gets beyond its sources and links (a precompiled header, test code's optimisation) is an
# argument there, and nothing is given to a target from elsewhere.

# corvane_add_library(<name> STATIC|OBJECT|MODULE [EXCLUDE_FROM_ALL] <source>...
#                     [PRECOMPILE <header>... | LIGHT] [OPTIMISE_LIGHTLY])
# corvane_add_executable(<name> [EXCLUDE_FROM_ALL] <source>... [PRECOMPILE <header>... | LIGHT]
#                        [OPTIMISE_LIGHTLY])
# add_library / add_executable, and:
# - PRECOMPILE <header>...: with CORVANE_PRECOMPILED_HEADERS, the sources parse the outside
#   libraries' headers once per build, precompiled from cmake/pch/<header>.h (each names the
#   libraries a target links to name it); see corvane_precompile.
# - LIGHT: its sources include few outside headers, and loading a precompiled header costs them
#   more than parsing what they include (measured: the runtime's 58 sources 413 seconds with one,
#   150 without): it precompiles none, as a target that names no header.
# - OPTIMISE_LIGHTLY: test code, compiled at -Og in Release builds. Its own code runs briefly; code
#   generation at the build type's level cost a third of its compile time.
# Each is checked when the tree is defined: a definition naming a path of this machine for all its
# sources (corvane_path_definitions), a source whose Qt object's moc file it does not include.
function(corvane_add_library name)
    cmake_parse_arguments(ARG "LIGHT;OPTIMISE_LIGHTLY" "" "PRECOMPILE" ${ARGN})
    add_library(${name} ${ARG_UNPARSED_ARGUMENTS})
    corvane_target_gets(${name} "${ARG_PRECOMPILE}" "${ARG_LIGHT}" "${ARG_OPTIMISE_LIGHTLY}")
endfunction()

function(corvane_add_executable name)
    cmake_parse_arguments(ARG "LIGHT;OPTIMISE_LIGHTLY" "" "PRECOMPILE" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    corvane_target_gets(${name} "${ARG_PRECOMPILE}" "${ARG_LIGHT}" "${ARG_OPTIMISE_LIGHTLY}")
endfunction()

function(corvane_target_gets target headers light lightly)
    if(headers AND light)
        message(FATAL_ERROR "${target}: PRECOMPILE or LIGHT, not both")
    endif()
    foreach(header ${headers})
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/cmake/pch/${header}.h)
            message(FATAL_ERROR "${target}: PRECOMPILE ${header}: no cmake/pch/${header}.h")
        endif()
    endforeach()
    if(lightly)
        target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Og>)
    endif()
    # The checks and the precompiled header read what the target's file says after this line.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL corvane_finish_target [[${target}]] [[${headers}]])")
endfunction()

# Once the tree is defined (its targets' options and links all known): the checks and the
# precompiled header of a target of corvane_add_library or corvane_add_executable.
function(corvane_finish_target target headers)
    corvane_check_path_definitions(${target})
    corvane_check_moc_includes(${target})
    if(headers)
        corvane_precompile(${target} "${headers}")
    endif()
endfunction()

# corvane_add_tests(<target> SOURCES ... LIBS ... [ENVIRONMENT ...] [OWN_X_SERVER] [LONG] [SPLIT <regex>]
#                   [PRECOMPILE <header>...])
# One test executable per library, compiled as test code (OPTIMISE_LIGHTLY) with the headers
# PRECOMPILE names; every GoogleTest suite becomes a CTest test (corvane_discover_suites),
# each case of the suites SPLIT matches one of its own. OWN_X_SERVER: each test runs on an X server
# of its own (tests that take the keyboard focus or the clipboard), so they still run side by side.
# LONG: its tests start before the others (COST), so that none of them is left running alone at the end.
set(CORVANE_OWN_X_SERVER sh ${CMAKE_CURRENT_LIST_DIR}/own_x_server.sh)

# Every test runs in a home of the test run's own, test-home in the build folder, with its XDG
# folders (caches, settings, data) in it, never the user's: a fresh build starts from an empty home
# as a fresh machine does. The tests' main makes the folders (utils/testing/test_home.h).
set(CORVANE_TEST_HOME ${PROJECT_BINARY_DIR}/test-home)
set(CORVANE_TEST_ENVIRONMENT "CORVANE_TEST_HOME=set:${CORVANE_TEST_HOME}" "HOME=set:${CORVANE_TEST_HOME}"
    "XDG_CACHE_HOME=set:${CORVANE_TEST_HOME}/.cache" "XDG_CONFIG_HOME=set:${CORVANE_TEST_HOME}/.config"
    "XDG_DATA_HOME=set:${CORVANE_TEST_HOME}/.local/share" "XDG_STATE_HOME=set:${CORVANE_TEST_HOME}/.local/state"
    "MESA_SHADER_CACHE_DIR=unset:")
# corvane_test_home(<test>...): the tests named (of add_test in the current folder) run in it.
function(corvane_test_home)
    set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT_MODIFICATION "${CORVANE_TEST_ENVIRONMENT}")
endfunction()

# corvane_fresh_home_test(<name> <test target> <gtest filter> [<launcher>...]): the test <name>
# runs the cases the filter selects as on a fresh machine (cmake/fresh_home_check.cmake): with an
# empty home of their own and none of the test run's folders, they pass and leave it empty.
function(corvane_fresh_home_test name target filter)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DHOME_FOLDER=${CMAKE_CURRENT_BINARY_DIR}/${name}.home
        -DPROGRAM=$<TARGET_FILE:${target}> -DFILTER=${filter} "-DLAUNCHER=${ARGN}"
        -P ${PROJECT_SOURCE_DIR}/cmake/fresh_home_check.cmake)
    corvane_test_home(${name})
endfunction()

function(corvane_add_tests target)
    if(NOT CORVANE_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "OWN_X_SERVER;LONG" "SPLIT" "SOURCES;LIBS;ENVIRONMENT;PRECOMPILE" ${ARGN})
    set(precompile)
    if(ARG_PRECOMPILE)
        set(precompile PRECOMPILE ${ARG_PRECOMPILE})
    endif()
    corvane_add_executable(${target} ${ARG_SOURCES} ${precompile} OPTIMISE_LIGHTLY)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} test_main)
    set(launcher)
    if(ARG_OWN_X_SERVER)
        set(launcher LAUNCHER ${CORVANE_OWN_X_SERVER})
    endif()
    set(cost)
    if(ARG_LONG)
        set(cost COST 100)
    endif()
    set(environment)
    if(ARG_ENVIRONMENT)
        set(environment ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    corvane_discover_suites(${target} SPLIT "${ARG_SPLIT}" ${launcher} PROPERTIES ${environment} ${cost})
endfunction()

# corvane_discover_suites(<target> [FILTER <gtest filter>] [SPLIT <regex>] [LAUNCHER <command>...]
#                         [PROPERTIES <property> <value>...]): after each build of the test
# executable <target>, every GoogleTest suite it holds (of those FILTER selects) becomes one CTest
# test, <target>.<suite>, which runs the suite's cases in one process (started by LAUNCHER when
# given). A process per case cost more to start (Qt, fonts, Mesa) than most cases take to run; the
# suites SPLIT matches, whose cases each take long, are one test per case, <target>.<suite>.<case>,
# so that none comes near the time-out on a loaded machine.
set(CORVANE_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gtest_suites.cmake)
function(corvane_discover_suites target)
    cmake_parse_arguments(ARG "" "FILTER;SPLIT" "LAUNCHER;PROPERTIES" ${ARGN})
    get_property(counter TARGET ${target} PROPERTY CORVANE_SUITE_LISTS)
    if(NOT counter)
        set(counter 0)
    endif()
    math(EXPR counter "${counter} + 1")
    set_property(TARGET ${target} PROPERTY CORVANE_SUITE_LISTS ${counter})
    set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_${counter}.cmake")
    add_custom_command(TARGET ${target} POST_BUILD
        BYPRODUCTS "${tests_file}"
        COMMAND "${CMAKE_COMMAND}"
            -D "TEST_TARGET=${target}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TEST_FILTER=${ARG_FILTER}"
            -D "TEST_SPLIT=${ARG_SPLIT}"
            -D "TEST_PROPERTIES=${ARG_PROPERTIES}"
            -D "TEST_ENVIRONMENT=${CORVANE_TEST_ENVIRONMENT}"
            -D "TEST_LAUNCHER=${ARG_LAUNCHER}"
            -D "CTEST_FILE=${tests_file}"
            -P "${CORVANE_SUITES_SCRIPT}"
        VERBATIM)
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_${counter}_include.cmake")
    file(WRITE "${include_file}"
        "if(EXISTS \"${tests_file}\")\n"
        "    include(\"${tests_file}\")\n"
        "else()\n"
        "    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# corvane_add_benchmark(<target> SOURCES ... LIBS ... [PRECOMPILE <header>...]): built when asked, by
# its own name or by the target `benchmarks` that builds them all; a plain build skips them and the
# tests never run them.
# corvane_add_source_check(<name>): a check over the tree's sources in the current folder: the
# library <name> (<name>.cpp, over source_scan, its header named from tools/ as "<name>/<name>.h"),
# the program <name>_check (main.cpp) and, with the tests, the test <name> that runs it on the
# repository, and the folder's tests/.
function(corvane_add_source_check name)
    corvane_add_library(${name} STATIC ${name}.cpp)
    target_link_libraries(${name} PUBLIC source_scan)
    corvane_add_executable(${name}_check main.cpp)
    target_link_libraries(${name}_check PRIVATE ${name})
    if(CORVANE_TESTS)
        add_test(NAME ${name} COMMAND ${name}_check ${PROJECT_SOURCE_DIR})
        corvane_test_home(${name})
        add_subdirectory(tests)
    endif()
endfunction()

function(corvane_add_benchmark target)
    if(NOT CORVANE_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRECOMPILE" ${ARGN})
    set(precompile)
    if(ARG_PRECOMPILE)
        set(precompile PRECOMPILE ${ARG_PRECOMPILE})
    endif()
    corvane_add_executable(${target} EXCLUDE_FROM_ALL ${ARG_SOURCES} ${precompile})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
    add_dependencies(benchmarks ${target})
endfunction()

# corvane_add_fuzzer(<target> SOURCES ... LIBS ... CORPUS <dir>)
# With CORVANE_FUZZ the target is a libFuzzer binary; otherwise it is built with a small driver
# that replays every file of the corpus folder, and that replay runs as a test.
function(corvane_add_fuzzer target)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    if(CORVANE_FUZZ)
        corvane_add_executable(${target} ${ARG_SOURCES})
        target_link_libraries(${target} PRIVATE ${ARG_LIBS})
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    elseif(CORVANE_TESTS)
        # The driver compiles once for every fuzz target.
        if(NOT TARGET corvane_fuzz_replay)
            corvane_add_library(corvane_fuzz_replay OBJECT ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
        endif()
        corvane_add_executable(${target} ${ARG_SOURCES} $<TARGET_OBJECTS:corvane_fuzz_replay>)
        target_link_libraries(${target} PRIVATE ${ARG_LIBS})
        add_test(NAME ${target}.replay COMMAND ${target} ${ARG_CORPUS})
        corvane_test_home(${target}.replay)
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
            # An input that cannot be read fails the replay: a dangling link in a corpus folder, and a
            # file whose read fails (reading the unmapped start of the process's own memory).
            set(dangling ${CMAKE_CURRENT_BINARY_DIR}/${target}_dangling_corpus)
            file(MAKE_DIRECTORY ${dangling})
            file(WRITE ${dangling}/input "x")
            file(CREATE_LINK ${dangling}/no-such-input ${dangling}/link SYMBOLIC)
            add_test(NAME fuzz_replay.refuses_a_dangling_link
                COMMAND ${CMAKE_COMMAND} -DREPLAY=$<TARGET_FILE:${target}> -DINPUT=${dangling}
                    -DEXPECT=unreadable -P ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_refuses.cmake)
            add_test(NAME fuzz_replay.refuses_an_input_whose_read_fails
                COMMAND ${CMAKE_COMMAND} -DREPLAY=$<TARGET_FILE:${target}> -DINPUT=/proc/self/mem
                    -DEXPECT=unreadable -P ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_refuses.cmake)
            corvane_test_home(fuzz_replay.refuses_a_missing_corpus fuzz_replay.refuses_an_empty_corpus
                fuzz_replay.refuses_a_dangling_link fuzz_replay.refuses_an_input_whose_read_fails)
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

# corvane_optimise_fully(<target>): in Release builds <target> compiles at -O3 (the tree's
# default is -O2; see Toolchain.cmake).
function(corvane_optimise_fully target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O3>)
endfunction()

# corvane_path_definitions(<target> <source>... DEFINITIONS <NAME=value>...): definitions that name
# a path of this machine (a folder of the tree or of the build, a built program) reach only the
# sources that use them. Every other source then compiles to the same command in any clone, so the
# compiler cache serves a clone at another path; corvane_check_path_definitions keeps it so.
function(corvane_path_definitions target)
    if(NOT TARGET ${target})
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "DEFINITIONS" ${ARGN})
    if(NOT ARG_UNPARSED_ARGUMENTS OR NOT ARG_DEFINITIONS)
        message(FATAL_ERROR "corvane_path_definitions(${target}): name the sources and the definitions")
    endif()
    set(sources)
    foreach(source ${ARG_UNPARSED_ARGUMENTS})
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        if(NOT EXISTS ${path})
            message(FATAL_ERROR "corvane_path_definitions(${target}): no source ${source}")
        endif()
        list(APPEND sources ${path})
    endforeach()
    set_property(SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS ${ARG_DEFINITIONS})
endfunction()

# corvane_check_path_definitions(<target>): fails the configure when <target> gives all its sources
# a definition that names a path of the tree, of the build or a built program.
function(corvane_check_path_definitions target)
    foreach(property COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(definitions ${target} ${property})
        if(NOT definitions)
            continue()
        endif()
        foreach(definition ${definitions})
            string(FIND "${definition}" "${PROJECT_SOURCE_DIR}" in_tree)
            string(FIND "${definition}" "${PROJECT_BINARY_DIR}" in_build)
            string(FIND "${definition}" "TARGET_FILE" program)
            if(in_tree GREATER -1 OR in_build GREATER -1 OR program GREATER -1)
                message(FATAL_ERROR "${target}: the definition ${definition} names a path of this machine for "
                    "every source of the target; give it to the sources that use it with corvane_path_definitions")
            endif()
        endforeach()
    endforeach()
endfunction()

# corvane_linked_libraries(<var> <target>): the libraries whose headers <target> sees: those it links,
# and those they pass on to it (imported targets such as Qt6::Widgets included, by name also where
# their package was found in a folder out of this one's sight). A static library's private links
# ($<LINK_ONLY:...>) reach the linker only, not the include path.
function(corvane_linked_libraries var target)
    set(seen)
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(type ${current} TYPE)
            if(property STREQUAL "LINK_LIBRARIES" AND (NOT current STREQUAL target OR type STREQUAL "INTERFACE_LIBRARY"))
                continue()
            endif()
            get_target_property(libraries ${current} ${property})
            if(NOT libraries)
                continue()
            endif()
            foreach(library ${libraries})
                if(library MATCHES "^\\$<" OR library IN_LIST seen)
                    continue()
                endif()
                list(APPEND seen ${library})
                if(TARGET ${library})
                    list(APPEND queue ${library})
                endif()
            endforeach()
        endforeach()
    endwhile()
    set(${var} ${seen} PARENT_SCOPE)
endfunction()

# corvane_precompile(<target> <header>...): with CORVANE_PRECOMPILED_HEADERS, <target>'s sources
# load the named headers of cmake/pch precompiled instead of parsing them. Targets that name the
# same headers with the same options share one precompiled header, built once by a target of its
# own (corvane_pch_<headers>_<options' hash>) that links the libraries each header names, so the
# headers parse a few times per build instead of once per source. Only outside libraries (the
# standard library, Boost, glm, Qt, GoogleTest): their headers take no macro of ours, so a source
# means what it means without them, and includes what it uses; Qt's lower-case keywords are off in
# the whole tree (QT_NO_KEYWORDS), so a source that includes no Qt header reads no word of Qt's.
# OpenGL and GLEW stay out (GLEW must come before any GL header). GCC only: a header it cannot use
# is a warning (-Winvalid-pch), and so an error. The compiler cache hashes a checksum of what the
# header was built from (pch_checksum.sh) instead of the header of 100-200 MB, once per source.
# On by default on every machine; -DCORVANE_PRECOMPILED_HEADERS=OFF parses every header in every
# source (the build then takes longer; a source that leans on a precompiled header fails it).
corvane_option(CORVANE_PRECOMPILED_HEADERS "Precompile the outside libraries' headers the targets name (cmake/pch)" ON)
function(corvane_precompile target headers)
    if(NOT CORVANE_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CORVANE_FUZZ)
        return()
    endif()
    # What each header needs linked: its line "// Links: <library>...".
    set(files)
    set(libraries)
    foreach(header ${headers})
        set(file ${PROJECT_SOURCE_DIR}/cmake/pch/${header}.h)
        file(STRINGS ${file} links REGEX "^// Links: " LIMIT_COUNT 1)
        string(REGEX REPLACE "^// Links: " "" links "${links}")
        separate_arguments(links)
        # Named from cmake/ as a quoted include, so the generated header holds no clone's path.
        list(APPEND files "\"pch/${header}.h\"")
        list(APPEND libraries ${links})
    endforeach()
    # The owner links the libraries itself (their folders then come as system folders, as they do
    # to the targets), so the packages are found here too.
    if(libraries MATCHES "Boost::")
        find_package(Boost 1.74 REQUIRED COMPONENTS filesystem)
    endif()
    if(libraries MATCHES "glm::")
        find_package(glm REQUIRED)
    endif()
    if(libraries MATCHES "Qt6::")
        find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets)
    endif()

    get_target_property(type ${target} TYPE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    # Position-independent code (Qt asks it of whatever links it): -fPIE in a program, -fPIC
    # elsewhere; the header must be built alike.
    corvane_linked_libraries(linked ${target})
    get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
    if(pic OR type MATCHES "^(SHARED|MODULE)_LIBRARY$" OR linked MATCHES "Qt6::")
        if(type STREQUAL "EXECUTABLE" AND NOT linked MATCHES "Qt6::")
            set(pic PIE)
        else()
            set(pic PIC)
        endif()
    else()
        set(pic OFF)
    endif()
    string(SHA1 flavour "${options}|${pic}")
    string(SUBSTRING ${flavour} 0 8 flavour)
    string(REPLACE ";" "_" named "${headers}")
    set(owner corvane_pch_${named}_${flavour})
    if(NOT TARGET ${owner})
        file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/precompiled/${owner}.cpp CONTENT "")
        # Built when a target that reuses it is: a header only benchmarks use waits for them.
        add_library(${owner} OBJECT EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/precompiled/${owner}.cpp)
        target_link_libraries(${owner} PRIVATE ${libraries})
        target_compile_options(${owner} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
        if(pic STREQUAL "PIE")
            target_compile_options(${owner} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
        elseif(pic STREQUAL "PIC")
            set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        endif()
        target_include_directories(${owner} PRIVATE ${PROJECT_SOURCE_DIR}/cmake)
        target_precompile_headers(${owner} PRIVATE ${files})
        set_property(TARGET ${owner} PROPERTY CXX_COMPILER_LAUNCHER
            sh ${PROJECT_SOURCE_DIR}/cmake/pch_checksum.sh ${PROJECT_SOURCE_DIR} ${CMAKE_CXX_COMPILER}
            ${CMAKE_CXX_COMPILER_LAUNCHER})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
    # Where a compile would read the header's text instead of the precompiled one, it finds it.
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake)
endfunction()

# corvane_check_moc_includes(<target>): in a target that runs moc, a source whose header (named
# alike) declares a Qt object includes that header's moc file at its end (#include
# "moc_<name>.cpp"), where the header is parsed already: AUTOMOC's mocs_compilation.cpp then stays
# empty instead of parsing every such header again, and compiles without a precompiled header,
# which costs seconds to load for nothing. A source without the line stops the configure, naming it.
function(corvane_check_moc_includes target)
    get_target_property(type ${target} TYPE)
    get_target_property(automoc ${target} AUTOMOC)
    if(type STREQUAL "INTERFACE_LIBRARY" OR NOT automoc)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source ${sources})
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
        get_filename_component(stem ${path} NAME_WLE)
        get_filename_component(folder ${path} DIRECTORY)
        if(NOT path MATCHES "\\.cpp$" OR NOT EXISTS ${folder}/${stem}.h)
            continue()
        endif()
        file(STRINGS ${folder}/${stem}.h declarations REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(declarations)
            file(STRINGS ${path} included REGEX "^#include \"moc_${stem}\\.cpp\"$" LIMIT_COUNT 1)
            if(NOT included)
                message(FATAL_ERROR "${path}: its header declares a Qt object; end it with #include \"moc_${stem}.cpp\"")
            endif()
        endif()
    endforeach()
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
