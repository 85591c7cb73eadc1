#!/bin/sh
# Compiler launcher of the precompiled headers' owners: pch_checksum.sh <source root> <compiler>
# <command>... Runs the command (the build's launcher, then the compiler and its arguments); when it
# built a precompiled header (-o <x>.gch), writes <x>.gch.sum, which the compiler cache hashes
# instead of the header itself (CCACHE_PCH_EXTSUM). The sum covers what the header is made of: the
# compiler, its arguments (the source root's path left out, so clones at other paths share it; the
# launcher left out, which changes nothing in the header) and the text of every file the compiler
# read for it (its dependency list).
set -eu
root="$1"
compiler="$2"
shift 2
"$@"
output=""
depfile=""
previous=""
for argument in "$@"; do
    case "$previous" in
        -o) output="$argument" ;;
        -MF) depfile="$argument" ;;
    esac
    previous="$argument"
done
case "$output" in
    *.gch) ;;
    *) exit 0 ;;
esac
[ -n "$depfile" ] && [ -f "$depfile" ] || { echo "pch_checksum.sh: no dependency list for $output" >&2; exit 1; }
while [ $# -gt 0 ] && [ "$1" != "$compiler" ]; do
    shift
done
[ $# -gt 0 ] || { echo "pch_checksum.sh: no $compiler in the command" >&2; exit 1; }
{
    "$compiler" --version
    printf '%s\n' "$@" | sed "s#$root##g"
    # The dependency list: "<target>: <file> <file> \" lines; every file after the first colon, a
    # space in a file's path escaped ("\ ").
    sed -e '1s/^[^:]*://' -e 's/\\$//' -e 's/\\ /\x1f/g' "$depfile" | tr ' ' '\n' | tr '\037' ' ' | sed '/^$/d' \
        | sort -u | while IFS= read -r file; do sha256sum < "$file"; done
} | sha256sum | cut -d' ' -f1 > "$output.sum.tmp"
mv "$output.sum.tmp" "$output.sum"
