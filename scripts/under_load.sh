#!/usr/bin/env bash
# under_load.sh [--load N] <command>...: runs the command beside N busy processes (twice the cores
# unless given), as a loaded machine or a parallel build would, and exits with its status. With the
# GUI test programs ten times in a row:
#   scripts/under_load.sh scripts/gui_tests.sh --repeat until-fail:10
set -euo pipefail
load=$(( 2 * $(nproc) ))
if [ "${1:-}" = "--load" ]; then
    load="$2"
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [--load N] <command>..." >&2; exit 2; }
busy=()
stop() {
    [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
}
trap stop EXIT
for _ in $(seq "$load"); do
    sh -c 'while :; do :; done' &
    busy+=($!)
done
"$@"
