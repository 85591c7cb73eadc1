#!/usr/bin/env bash
# Prints the most expensive translation units of the last build, with their seconds, from Ninja's
# log: scripts/compile_times.sh [count] [build folder]. Objects served by the compiler cache take
# almost nothing, so measure a build from an empty cache (CCACHE_DISABLE=1 ninja after a clean).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${1:-20}"
build="${2:-$ROOT/build}"
log="$build/.ninja_log"
[ -f "$log" ] || { echo "no Ninja log in $build: build first" >&2; exit 1; }
# The log keeps every run; the last line of an output is its latest build. Objects are named
# <folder>/CMakeFiles/<target>.dir/<source path>.o.
awk -F'\t' '!/^#/ && $4 ~ /\.o$/ { t[$4] = ($2 - $1) / 1000 }
    END { for (o in t) printf "%8.1f  %s\n", t[o], o }' "$log" \
    | sed -E 's#CMakeFiles/[^/]+\.dir/##; s#\.o$##' | sort -rn | head -n "$count"
awk -F'\t' '!/^#/ && $4 ~ /\.o$/ { t[$4] = ($2 - $1) / 1000 }
    END { for (o in t) { s += t[o]; n++ } printf "%d objects, %.1f CPU-minutes in all\n", n, s / 60 }' "$log"
