# Compiler cache, linker and warnings shared by every target.
# ccache's settings ride with the launcher, so every build of the tree (the scripts', an IDE's) gets
# them: paths below the source root are hashed relative to it and the build folder's own path is
# not hashed, so a fresh clone hits the objects of another; precompiled headers need the sloppiness.
# Depend mode takes the included files from the compiler's own dependency list (Ninja asks for one)
# instead of running the preprocessor once more for each object the cache misses. A precompiled
# header is hashed by the checksum file beside it (see pch_checksum.sh), not by its own bytes.
find_program(CCACHE_PROGRAM ccache)

# The compiler's memory and the precompiled headers it loads on transparent huge pages
# (tools/compiler_huge_pages, preloaded into every compile; malloc's arenas by glibc's own
# setting). On a kernel that gives huge pages only to the mappings that ask, a compile otherwise
# spends a fifth of its time in page faults, and loading a precompiled header costs more than it
# saves once several compile jobs run side by side.
set(CORVANE_COMPILER_ENVIRONMENT)
set(CORVANE_COMPILER_HUGE_PAGES OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_BINARY_DIR MATCHES "[ :]")
    set(CORVANE_HUGE_PAGES_PRELOAD ${CMAKE_BINARY_DIR}/compiler_huge_pages.so)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/compiler_huge_pages/compiler_huge_pages.cpp)
    execute_process(
        COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -O2 -shared -fPIC -fno-exceptions -Wall -Wextra -Werror
                -nodefaultlibs -o ${CORVANE_HUGE_PAGES_PRELOAD} ${PROJECT_SOURCE_DIR}/tools/compiler_huge_pages/compiler_huge_pages.cpp -lc
        RESULT_VARIABLE CORVANE_HUGE_PAGES_RESULT
        OUTPUT_VARIABLE CORVANE_HUGE_PAGES_OUTPUT
        ERROR_VARIABLE CORVANE_HUGE_PAGES_OUTPUT)
    if(CORVANE_HUGE_PAGES_RESULT EQUAL 0)
        list(APPEND CORVANE_COMPILER_ENVIRONMENT LD_PRELOAD=${CORVANE_HUGE_PAGES_PRELOAD} GLIBC_TUNABLES=glibc.malloc.hugetlb=1)
        set(CORVANE_COMPILER_HUGE_PAGES ON)
    else()
        message(STATUS "Compiling without huge pages: ${CORVANE_HUGE_PAGES_OUTPUT}")
    endif()
endif()
if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER env ${CORVANE_COMPILER_ENVIRONMENT} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
        CCACHE_DEPEND=1 CCACHE_PCH_EXTSUM=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
elseif(CORVANE_COMPILER_ENVIRONMENT)
    set(CMAKE_CXX_COMPILER_LAUNCHER env ${CORVANE_COMPILER_ENVIRONMENT})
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
