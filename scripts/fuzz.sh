#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (ASan + UBSan) and runs one of them.
#   scripts/fuzz.sh <target> [seconds]     e.g. scripts/fuzz.sh serializer_loader_fuzz 60
# Crashes are written to build-fuzz/crashes/; keep each as a file in the target's corpus folder.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

target="${1:?usage: scripts/fuzz.sh <target> [seconds]}"
seconds="${2:-60}"
ensure_packages
setup_env
FUZZ_DIR="$ROOT/build-fuzz"
if [ ! -f "$FUZZ_DIR/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_BENCHMARKS=OFF
fi
cmake --build "$FUZZ_DIR" --target "$target"
definition=$(grep -rlE --include=CMakeLists.txt --exclude-dir='build*' "corvane_add_fuzzer\($target\b" "$ROOT" | head -n 1 || true)
corpus=""
if [ -n "$definition" ] && [ -d "$(dirname "$definition")/corpus" ]; then
    corpus="$(dirname "$definition")/corpus"
fi
mkdir -p "$FUZZ_DIR/crashes" "$FUZZ_DIR/work-corpus/$target"
exe=$(find "$FUZZ_DIR" -type f -name "$target" -perm -u+x | head -n 1)
"$exe" -max_total_time="$seconds" -artifact_prefix="$FUZZ_DIR/crashes/" -rss_limit_mb=2048 \
    "$FUZZ_DIR/work-corpus/$target" ${corpus:+"$corpus"}
