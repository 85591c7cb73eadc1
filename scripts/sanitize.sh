#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ and
# runs every test there; exits non-zero on any failure or sanitizer report. Leaks of the system's
# fontconfig are suppressed by library name (scripts/lsan.supp); nothing of ours is.
# CORVANE_TARGETS, when set, names the targets to build instead of everything (the test programs
# that the ctest arguments choose).
#   scripts/sanitize.sh [ctest arguments...]     e.g. scripts/sanitize.sh -R SystemLoad
#   CORVANE_TARGETS="preview_media_tests" scripts/sanitize.sh -R preview_media_tests
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages
setup_env
BUILD_DIR="$ROOT/build-sanitize"
CORVANE_BUILD_TYPE=RelWithDebInfo configure -DCORVANE_SANITIZE=ON -DCORVANE_BENCHMARKS=OFF
# shellcheck disable=SC2086 # one target a word
build ${CORVANE_TARGETS:-}
export_sanitizer_options
cd "$BUILD_DIR"
run_tests() {   # <jobs> [ctest arguments...]
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest -j "$1" --output-on-failure --timeout 900 "${@:2}"
}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run_tests "${CORVANE_JOBS:-$(nproc)}" "$@" 2>&1 | tee "$log" && exit 0
# LeakSanitizer's stop-the-world tracer itself sometimes crashes at exit while other threads (the
# media player's, the GL driver's) wind down: no leak is reported, the check did not run. Not scanning
# thread-local storage (use_tls=0) is no way out: it reports as leaks what the system's libraries
# keep there. So when the tracer's crash is the only kind of failure, those tests run again,
# one at a time, at most twice; a leak, an error or any other failure stands.
for attempt in 1 2; do
    failed=$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -cE '^[[:space:]]+[0-9]+ - ' || true)
    tracer=$(grep -c '^Tracer caught signal' "$log" || true)
    crashed=$(grep -c 'LeakSanitizer has encountered a fatal error' "$log" || true)
    if [ "$failed" -eq 0 ] || [ "$failed" -ne "$tracer" ] || [ "$failed" -ne "$crashed" ]; then
        exit 1
    fi
    echo "Running again, one at a time, the $failed tests whose leak check crashed in the sanitizer's tracer."
    run_tests 1 --rerun-failed 2>&1 | tee "$log" && exit 0
done
exit 1
