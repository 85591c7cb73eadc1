#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ and
# runs every test there; exits non-zero on any failure or sanitizer report. Leaks of the system's
# fontconfig are suppressed by library name (scripts/lsan.supp); nothing of ours is.
#   scripts/sanitize.sh [ctest arguments...]     e.g. scripts/sanitize.sh -R SystemLoad
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages
setup_env
BUILD_DIR="$ROOT/build-sanitize"
CORVANE_BUILD_TYPE=RelWithDebInfo configure_and_build -DCORVANE_SANITIZE=ON -DCORVANE_BENCHMARKS=OFF
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
cd "$BUILD_DIR"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest -j "${CORVANE_JOBS:-$(nproc)}" --output-on-failure --timeout 900 "$@"
