#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (ASan + UBSan, stopping at the first error of
# either) and runs one of them.
#   scripts/fuzz.sh <target> [seconds] [jobs]     e.g. scripts/fuzz.sh serializer_loader_fuzz 600 2
# Each input may take at most CORVANE_FUZZ_TIMEOUT seconds (default 10) and the process at most
# CORVANE_FUZZ_RSS_MB megabytes (default 2048); an input beyond either counts as a failure.
# Failures are written to build-fuzz/crashes/; keep each as a file in the target's corpus folder
# (corpus-<name> beside the target's CMakeLists.txt when there is one, else corpus).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ $# -eq 0 ]; then
    echo "usage: scripts/fuzz.sh <target> [seconds] [jobs]; the targets:" >&2
    grep -rhoE --include=CMakeLists.txt --exclude-dir='build*' "corvane_add_fuzzer\([a-z0-9_]+" "$ROOT" \
        | sed 's/.*(//' | sort >&2
    exit 2
fi
target="$1"
seconds="${2:-60}"
jobs="${3:-1}"
ensure_packages
setup_env
FUZZ_DIR="$ROOT/build-fuzz"
if [ ! -f "$FUZZ_DIR/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_BENCHMARKS=OFF
fi
cmake --build "$FUZZ_DIR" -j "${CORVANE_JOBS:-$(nproc)}" --target "$target"
definition=$(grep -rlE --include=CMakeLists.txt --exclude-dir='build*' "corvane_add_fuzzer\($target\b" "$ROOT" | head -n 1 || true)
corpus=""
if [ -n "$definition" ]; then
    folder="$(dirname "$definition")"
    corpus=$(sed -nE "/corvane_add_fuzzer\($target\b/,/\)/s|.*CORPUS \\\$\{CMAKE_CURRENT_SOURCE_DIR\}/([^ )]+).*|\1|p" "$definition" | head -n 1)
    corpus="${corpus:+$folder/$corpus}"
    [ -d "$corpus" ] || corpus=""
fi
# libFuzzer takes an input it cannot read as an empty one: every input of the corpus must be a
# regular file that reads to its end.
if [ -n "$corpus" ]; then
    unreadable=$(find -L "$corpus" ! -type d ! -type f)
    if [ -n "$unreadable" ]; then
        echo "unreadable inputs in $corpus (not regular files):" >&2
        echo "$unreadable" >&2
        exit 1
    fi
    if ! find -L "$corpus" -type f -exec cat -- {} + > /dev/null; then
        echo "unreadable inputs in $corpus" >&2
        exit 1
    fi
fi
mkdir -p "$FUZZ_DIR/crashes" "$FUZZ_DIR/work-corpus/$target"
exe=$(find "$FUZZ_DIR" -type f -name "$target" -perm -u+x | head -n 1)
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}"
parallel=()
if [ "$jobs" -gt 1 ]; then
    parallel=(-jobs="$jobs" -workers="$jobs")
fi
"$exe" -max_total_time="$seconds" -timeout="${CORVANE_FUZZ_TIMEOUT:-10}" \
    -rss_limit_mb="${CORVANE_FUZZ_RSS_MB:-2048}" -malloc_limit_mb="${CORVANE_FUZZ_RSS_MB:-2048}" \
    -artifact_prefix="$FUZZ_DIR/crashes/$target-" -print_final_stats=1 "${parallel[@]}" \
    "$FUZZ_DIR/work-corpus/$target" ${corpus:+"$corpus"}
