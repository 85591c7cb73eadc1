# Compiler cache, linker and warnings shared by every target.
# ccache's settings ride with the launcher, so every build of the tree (the scripts', an IDE's) gets
# them: paths below the source root are hashed relative to it and the build folder's own path is
# not hashed, so a fresh clone hits the objects of another; precompiled headers need the sloppiness.
# Depend mode takes the included files from the compiler's own dependency list (Ninja asks for one)
# instead of running the preprocessor once more for each object the cache misses. A precompiled
# header is hashed by the checksum file beside it (see pch_checksum.sh), not by its own bytes.
find_program(CCACHE_PROGRAM ccache)

# corvane_option(<name> <help> <default>): an option whose cached value follows its default until
# someone sets it otherwise: a cache that holds the default in force when it was written takes
# the new default when that changes. A value cached by an option() of an older configure (a BOOL
# without the record of its default) was that configure's default and takes today's.
macro(corvane_option name help default)
    if(DEFINED CACHE{${name}})
        get_property(corvane_option_type CACHE ${name} PROPERTY TYPE)
        if(DEFINED CACHE{${name}_DEFAULT})
            if("$CACHE{${name}}" STREQUAL "$CACHE{${name}_DEFAULT}")
                set_property(CACHE ${name} PROPERTY VALUE ${default})
            endif()
        elseif(corvane_option_type STREQUAL "BOOL")
            set_property(CACHE ${name} PROPERTY VALUE ${default})
        endif()
    endif()
    option(${name} "${help}" ${default})
    set(${name}_DEFAULT ${default} CACHE INTERNAL "The default ${name} was cached with")
endmacro()

# The compiler's memory and the precompiled headers it loads on transparent huge pages
# (tools/compiler_huge_pages, preloaded into every compile; malloc's arenas by glibc's own
# setting). On a kernel that gives huge pages only to the mappings that ask, a compile otherwise
# spends a fifth of its time in page faults, and loading a precompiled header costs more than it
# saves once several compile jobs run side by side. The library is built for a 64-bit Linux host
# (and tested there, the very file the compiles preload); the compiles preload it when the option
# is on, its path can be named in LD_PRELOAD, and a compile with it preloaded passes.
corvane_option(CORVANE_COMPILER_HUGE_PAGES "Preload tools/compiler_huge_pages into every compile (64-bit Linux hosts)" ON)
set(CORVANE_HUGE_PAGES_SOURCE ${PROJECT_SOURCE_DIR}/tools/compiler_huge_pages/compiler_huge_pages.cpp)
set(CORVANE_HUGE_PAGES_LIBRARY)
set(CORVANE_HUGE_PAGES_BUILD)
if(NOT CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_CROSSCOMPILING)
    set(huge_pages_off "the host is not Linux, or the build is for another system")
elseif(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(huge_pages_off "the compiler builds for a 32-bit system; the library is for 64-bit processes")
else()
    # How the build makes the library (tools/compiler_huge_pages builds it again where it is gone):
    # into a file of its own, then put in place at once, never rewritten under a running compile.
    set(CORVANE_HUGE_PAGES_LIBRARY ${CMAKE_BINARY_DIR}/compiler_huge_pages.so)
    set(CORVANE_HUGE_PAGES_BUILD ${CMAKE_CXX_COMPILER} -std=c++20 -O2 -shared -fPIC -fno-exceptions -Wall -Wextra
        -Werror -nodefaultlibs -o ${CORVANE_HUGE_PAGES_LIBRARY}.new ${CORVANE_HUGE_PAGES_SOURCE} -lc)
    set(CORVANE_HUGE_PAGES_PLACE ${CMAKE_COMMAND} -E rename ${CORVANE_HUGE_PAGES_LIBRARY}.new ${CORVANE_HUGE_PAGES_LIBRARY})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVANE_HUGE_PAGES_SOURCE})
    set(huge_pages_off)
    if(NOT CORVANE_COMPILER_HUGE_PAGES)
        set(huge_pages_off "CORVANE_COMPILER_HUGE_PAGES is OFF")
    elseif(CMAKE_BINARY_DIR MATCHES "[ :]")
        set(huge_pages_off "the build folder's path holds a space or a colon, which end a path in LD_PRELOAD")
    endif()
    execute_process(COMMAND ${CORVANE_HUGE_PAGES_BUILD} RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(built EQUAL 0)
        execute_process(COMMAND ${CORVANE_HUGE_PAGES_PLACE} RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
    endif()
    if(NOT built EQUAL 0)
        set(CORVANE_HUGE_PAGES_LIBRARY)
        set(huge_pages_off "tools/compiler_huge_pages does not build: ${output}")
    elseif(NOT huge_pages_off)
        # A compile and link with the library preloaded: it must pass and print nothing (a loader
        # that cannot load it says so on every compile).
        set(check ${CMAKE_BINARY_DIR}/CMakeFiles/compiler_huge_pages_check)
        file(WRITE ${check}.cpp "#include <vector>\nint main() { return int(std::vector<int>(3).size()) - 3; }\n")
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=${CORVANE_HUGE_PAGES_LIBRARY} GLIBC_TUNABLES=glibc.malloc.hugetlb=1
                ${CMAKE_CXX_COMPILER} -std=c++20 -O2 -o ${check} ${check}.cpp
            RESULT_VARIABLE compiled OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT compiled EQUAL 0 OR NOT output STREQUAL "")
            string(STRIP "${output}" output)
            set(huge_pages_off "a compile with it preloaded fails or complains: ${output}")
        endif()
    endif()
endif()
set(CORVANE_COMPILER_ENVIRONMENT)
if(huge_pages_off)
    message(STATUS "Compiles run without huge pages: ${huge_pages_off}")
else()
    message(STATUS "Compiles preload ${CORVANE_HUGE_PAGES_LIBRARY} (huge pages); -DCORVANE_COMPILER_HUGE_PAGES=OFF turns it off")
    # The launcher leaves the preload out where the library has gone, instead of the loader
    # printing its error in every compile.
    set(CORVANE_COMPILER_ENVIRONMENT sh ${CMAKE_CURRENT_LIST_DIR}/huge_pages_launcher.sh ${CORVANE_HUGE_PAGES_LIBRARY})
endif()
if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CORVANE_COMPILER_ENVIRONMENT} env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
        CCACHE_DEPEND=1 CCACHE_PCH_EXTSUM=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
elseif(CORVANE_COMPILER_ENVIRONMENT)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CORVANE_COMPILER_ENVIRONMENT})
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=mold" CORVANE_HAVE_MOLD)
if(CORVANE_HAVE_MOLD)
    add_link_options("-fuse-ld=mold")
endif()

# Release builds compile at -O2: measured on the editor's and the libraries' sources, -O3 cost a
# third more compile time for code that waits on the user. The two particle runtimes, whose steps
# the preview and the games run each frame, keep -O3 (corvane_optimise_fully).
string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")

# Qt's lower-case keywords (`signals`, `slots`, `emit`, `foreach`) are macros no source of ours
# reads: signals and slots are declared with Q_SIGNALS and Q_SLOTS, and sent with Q_EMIT.
add_compile_definitions(QT_NO_KEYWORDS)

# A warning fails the build: it is found when it appears, not later.
add_compile_options(-Wall -Wextra -Werror)

# Undefined behaviour stops the program at its first occurrence, as a memory error does.
if(CORVANE_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(CORVANE_SANITIZE)
    # The sanitizers' instrumentation makes GCC's flow analysis see reads of storage that is set
    # (boost::optional's value): that warning is the plain build's, which keeps it.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
        -Wno-maybe-uninitialized)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()
