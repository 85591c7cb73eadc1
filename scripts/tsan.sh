#!/usr/bin/env bash
# Builds test executables with ThreadSanitizer into build-tsan/ and runs each under Xvfb; exits
# non-zero on any failure or report. Memory accesses that uninstrumented system libraries (Qt,
# GLib, GStreamer, codecs) make through intercepted calls are not checked
# (ignore_noninstrumented_modules); their locks and threads still are, and so is all of our code.
# Tests may start programs (QProcess forks a threaded process, then executes the program at once):
# the child of such a fork is allowed to go on (die_after_fork=0).
#   scripts/tsan.sh preview_media_tests [more test targets...]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

[ $# -gt 0 ] || { echo "usage: $0 <test target>..." >&2; exit 2; }
ensure_packages
setup_env
BUILD_DIR="$ROOT/build-tsan"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BENCHMARKS=OFF \
        -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
fi
cmake --build "$BUILD_DIR" -j "${CORVANE_JOBS:-$(nproc)}" --target "$@"
export TSAN_OPTIONS="ignore_noninstrumented_modules=1:second_deadlock_stack=1:die_after_fork=0"
for target in "$@"; do
    program=$(find "$BUILD_DIR" -type f -name "$target" -perm -u+x | head -1)
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$program"
done
