#!/usr/bin/env bash
# The long runs of the random user: the editor's main window as the program makes it, over every
# sample and a second project, a seeded run of actions each (2,000 by default), each seed in a
# process and on an X server of its own; with --sanitize built into build-sanitize/ with
# AddressSanitizer and UndefinedBehaviorSanitizer, as scripts/sanitize.sh builds. A run fails when
# it crashes or meets a sanitizer report, when a close of the window does not end the program within
# 10 s, when an effect it saved does not read back or export, when Qt printed a fault, or when its
# memory passed its bound. A failing run prints its seed and its last actions (its journal stays in
# build*/random_user/<seed>.journal, its output beside it in <seed>.log); the other seeds still
# run, and the script exits non-zero. A seed is replayed alone by naming it. --jobs runs that many
# seeds side by side.
#   scripts/random_user.sh [--sanitize] [--actions N] [--jobs N] [seed...]     e.g. scripts/random_user.sh --sanitize 1 2 3
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

sanitize=0
actions=2000
jobs=1
seeds=()
while [ $# -gt 0 ]; do
    case "$1" in
        --sanitize) sanitize=1 ;;
        --actions) actions="${2:?--actions needs a count}"; shift ;;
        --jobs) jobs="${2:?--jobs needs a count}"; shift ;;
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

run_seed() {   # <seed>: its output in <seed>.log; its status in <seed>.status
    local seed="$1" status=0
    # The test program runs behind the write fence, which lets the journals through too.
    CORVANE_RANDOM_USER_SEED="$seed" CORVANE_RANDOM_USER_ACTIONS="$actions" \
        CORVANE_RANDOM_USER_JOURNAL="$journals/$seed.journal" CORVANE_WRITE_FENCE_ALLOW="$journals" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$program" \
        --gtest_filter=RandomUserTest.ARunOverEverySampleEndsInAnOrderlyClose >"$journals/$seed.log" 2>&1 || status=$?
    echo "$status" >"$journals/$seed.status"
}

failed=()
pending=("${seeds[@]}")
while [ ${#pending[@]} -gt 0 ]; do
    batch=("${pending[@]:0:$jobs}")
    pending=("${pending[@]:$jobs}")
    for seed in "${batch[@]}"; do
        echo "== seed $seed, $actions actions"
        rm -f "$journals/$seed.status"
        run_seed "$seed" &
    done
    wait
    for seed in "${batch[@]}"; do
        if [ "$(cat "$journals/$seed.status" 2>/dev/null || echo 1)" -ne 0 ]; then
            failed+=("$seed")
            tail -n 80 "$journals/$seed.log"
            echo "== seed $seed failed; its journal: $journals/$seed.journal, its output: $journals/$seed.log"
        else
            grep -E "effects saved by the run|starts of the program" "$journals/$seed.log" || true
        fi
    done
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed seeds: ${failed[*]} (replay one: $0 $([ "$sanitize" -eq 1 ] && echo '--sanitize ')--actions $actions <seed>)"
    exit 1
fi
echo "Every seed ran its $actions actions and checked what it made."
