#!/usr/bin/env bash
# Compiler launcher of the <target>_alone checks: runs the compile command it is given with
# -fsyntax-only in place of -c (the dependency file is still written) and leaves an empty object
# behind, so the build remembers that the source passed.
set -euo pipefail
args=()
object=
while [ $# -gt 0 ]; do
    case "$1" in
        -c) args+=(-fsyntax-only) ;;
        -o) object="$2"; shift ;;
        *) args+=("$1") ;;
    esac
    shift
done
"${args[@]}"
: > "$object"
