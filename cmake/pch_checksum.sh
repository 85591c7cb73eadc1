#!/bin/sh
# Compiler launcher of the precompiled headers' owners: pch_checksum.sh <source root> <command>...
# Runs the command; when it built a precompiled header (-o <x>.gch), writes <x>.gch.sum, which the
# compiler cache hashes instead of the header itself (CCACHE_PCH_EXTSUM). The sum covers what the
# header is made of: the compiler, its arguments (the source root's path left out, so clones at
# other paths share it) and the text of every file the compiler read for it (its dependency list).
set -eu
root="$1"
shift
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
compiler=""
for argument in "$@"; do
    case "$argument" in
        *=*|env|*ccache) ;;
        *) compiler="$argument"; break ;;
    esac
done
{
    "$compiler" --version
    printf '%s\n' "$@" | sed "s#$root##g"
    # The dependency list: "<target>: <file> <file> \" lines; every file after the first colon.
    sed -e '1s/^[^:]*://' -e 's/\\$//' "$depfile" | tr ' ' '\n' | sed '/^$/d' | sort -u \
        | while read -r file; do sha256sum < "$file"; done
} | sha256sum | cut -d' ' -f1 > "$output.sum.tmp"
mv "$output.sum.tmp" "$output.sum"
