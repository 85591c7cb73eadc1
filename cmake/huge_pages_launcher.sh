#!/bin/sh
# Compiler launcher: huge_pages_launcher.sh <library> <command>... runs the command with the library
# preloaded and glibc's malloc on huge pages (cmake/Toolchain.cmake); where the library has gone
# (the build puts it back, tools/compiler_huge_pages), without them, instead of the loader's error.
library="$1"
shift
if [ -f "$library" ]; then
    LD_PRELOAD="$library" GLIBC_TUNABLES=glibc.malloc.hugetlb=1 exec "$@"
fi
exec "$@"
