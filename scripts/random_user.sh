#!/usr/bin/env bash
# The long runs of the random user: the editor's main window over every sample, a seeded run of
# actions each (2,000 by default), each seed in a process and on an X server of its own; with
# --sanitize built into build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer, as
# scripts/sanitize.sh builds. A run that fails, crashes or meets a sanitizer report prints its seed
# and its last actions (its journal stays in build*/random_user/<seed>.journal); the other seeds
# still run, and the script exits non-zero. A seed is replayed alone by naming it.
#   scripts/random_user.sh [--sanitize] [--actions N] [seed...]     e.g. scripts/random_user.sh --sanitize 1 2 3
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

sanitize=0
actions=2000
seeds=()
while [ $# -gt 0 ]; do
    case "$1" in
        --sanitize) sanitize=1 ;;
        --actions) actions="${2:?--actions needs a count}"; shift ;;
        *) seeds+=("$1") ;;
    esac
    shift
done
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3)

ensure_packages
setup_env
if [ "$sanitize" -eq 1 ]; then
    BUILD_DIR="$ROOT/build-sanitize"
    CORVANE_BUILD_TYPE=RelWithDebInfo configure -DCORVANE_SANITIZE=ON -DCORVANE_BENCHMARKS=OFF
    export_sanitizer_options
else
    configure
fi
build editor_main_gl_tests
program="$BUILD_DIR/editor/main/tests/editor_main_gl_tests"
journals="$BUILD_DIR/random_user"
mkdir -p "$journals"
failed=()
for seed in "${seeds[@]}"; do
    echo "== seed $seed, $actions actions"
    # The test program runs behind the write fence, which lets the journals through too.
    if ! CORVANE_RANDOM_USER_SEED="$seed" CORVANE_RANDOM_USER_ACTIONS="$actions" \
        CORVANE_RANDOM_USER_JOURNAL="$journals/$seed.journal" CORVANE_WRITE_FENCE_ALLOW="$journals" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$program" \
        --gtest_filter=RandomUserTest.ARunOverEverySampleEndsInAnOrderlyClose; then
        failed+=("$seed")
        echo "== seed $seed failed; its journal: $journals/$seed.journal"
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed seeds: ${failed[*]} (replay one: $0 $([ "$sanitize" -eq 1 ] && echo '--sanitize ')--actions $actions <seed>)"
    exit 1
fi
echo "Every seed ran its $actions actions to an orderly close."
