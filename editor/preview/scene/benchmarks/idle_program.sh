#!/bin/bash
# idle_program.sh [build folder] [seconds]: what the program itself (corvane_editor) costs with
# Fireworks open, as the idle benchmark measures its window. On an X server of its own, with a
# fresh home that holds the samples open (the agreement accepted) and a copy of the samples two
# folders down a folder of its own, Fireworks is opened by keys (Alt+1, Home, Down, Return) and
# played on the renderer the samples name. Each state is measured for the seconds given (10 by
# default) after 3 s to settle: CPU as a share of one core (fields 14 and 15 of
# /proc/<pid>/stat) and wakeups a second (the voluntary and involuntary context switches of all
# its threads, /proc/<pid>/task/*/status), each also as a ratio to playing in view just before:
#   playing        Fireworks playing in view, the reference
#   unmapped       the main window unmapped by the X server, as a window manager does on another
#                  workspace (neither hidden nor minimized)
#   scheme_front   the preview's tab behind the Emitter Scheme's, once the scheme's blocks rest
#                  (the seconds they floated are printed)
#   pointer        playing in view with the pointer moving over the preview: where perf may add
#                  probes (root), the frames drawn and the frame ticks counted on
#                  View2Wnd::paintGL and PreviewWnd::frameTick
# Needs Xvfb and xdotool. Exits non-zero when the program does not start or Fireworks does not play.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
if [ -z "${IDLE_PROGRAM_ON_OWN_X:-}" ]; then
    exec env IDLE_PROGRAM_ON_OWN_X=1 sh "$root/cmake/own_x_server.sh" bash "${BASH_SOURCE[0]}" "$@"
fi
build="$(cd "${1:-$root/build}" && pwd)"
seconds="${2:-10}"
program="$build/editor/main/corvane_editor"

work=$(mktemp -d "${TMPDIR:-/tmp}/idle_program.XXXXXX")
pid=""
probes=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    [ -n "$probes" ] && perf probe -q -d 'probe_corvane_editor:*' 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home/.corvaneeditor" "$work/user/projects" "$work/runtime"
chmod 700 "$work/runtime"
printf '[General]\nacceptedEulaVersion=2\nprojects=samples\n' > "$work/home/.corvaneeditor/config_1_1_0.ini"
cp -r "$root/samples" "$work/user/projects/"
(cd "$work/user/projects" && exec env HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
    "$program" > "$work/program.log" 2>&1) &
pid=$!
hz=$(getconf CLK_TCK)

# The CPU seconds so far; the context switches so far of each thread, a line each.
cpu() {
    sed 's/.*) //' "/proc/$pid/stat" | awk -v hz="$hz" '{ print ($12 + $13) / hz }'
}
switches() {
    local status
    for status in /proc/"$pid"/task/*/status; do
        awk -v t="${status%/status}" '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print t, s }' "$status" 2>/dev/null || true
    done
}
# cost <seconds>: "cpu_pct wakeups_per_s" over that time; a thread that ended meanwhile is left out.
cost() {
    local c0 c1 t0 t1 woken
    c0=$(cpu)
    t0=$(date +%s.%N)
    switches > "$work/before"
    sleep "$1"
    c1=$(cpu)
    t1=$(date +%s.%N)
    switches > "$work/after"
    woken=$(awk 'NR == FNR { b[$1] = $2; next } { s += $2 - b[$1] } END { print s + 0 }' "$work/before" "$work/after")
    awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v w="$woken" \
        'BEGIN { printf "%.2f %.2f\n", 100 * (c1 - c0) / (t1 - t0), w / (t1 - t0) }'
}
# report <state> <cost> <playing cost>
report() {
    echo "$2 $3" | awk -v s="$1" '{ printf "%-13s cpu_pct=%8.2f wakeups_per_s=%9.2f cpu_ratio=%.4f wakeups_ratio=%.5f\n", s, $1, $2, $1 / $3, $2 / $4 }'
}
measure() {
    sleep 3
    cost "$seconds"
}

window=$(xdotool search --sync --limit 1 --name '^Corvane Editor' 2>/dev/null || true)
[ -n "$window" ] || { echo "the program shows no main window" >&2; cat "$work/program.log" >&2; exit 1; }
sleep 5
xdotool windowfocus --sync "$window"
xdotool key alt+1 Home Down Return
sleep 10
playing=$(measure)
if awk -v c="${playing% *}" 'BEGIN { exit !(c < 20) }'; then
    echo "Fireworks does not play: $playing" >&2
    exit 1
fi
report playing "$playing" "$playing"

xdotool windowunmap --sync "$window"
report unmapped "$(measure)" "$playing"
xdotool windowmap --sync "$window"
xdotool windowfocus --sync "$window"

playing=$(measure)
xdotool key alt+3
floated=0
while [ "$floated" -lt 120 ] && awk -v c="$(cost 1)" 'BEGIN { split(c, f, " "); exit !(f[1] > 2) }'; do
    floated=$((floated + 1))
done
echo "the scheme's blocks floated for about $floated s"
report scheme_front "$(measure)" "$playing"
xdotool key alt+4

# The file offset of a function of the program, by its mangled name, for a probe.
file_offset() {
    local address segment
    address=$(nm "$program" | awk -v s="$1" '$3 == s { print $1; exit }')
    [ -n "$address" ] || return 1
    segment=$(readelf -lW "$program" | awk '$1 == "LOAD" && / R E / { print $2, $3; exit }')
    set -- $segment
    printf '0x%x\n' $((16#$address - $2 + $1))
}

playing=$(measure)
if command -v perf > /dev/null &&
    perf probe -q -x "$program" -a paintgl="$(file_offset _ZN3Ple7Preview8View2Wnd7paintGLEv)" 2>/dev/null &&
    perf probe -q -x "$program" -a frametick="$(file_offset _ZN3Ple10PreviewWnd9frameTickEv)" 2>/dev/null; then
    probes=1
fi
xdotool mousemove --window "$window" 400 400
(for i in $(seq 1 $((seconds * 200))); do xdotool mousemove --window "$window" $((320 + i % 40 * 8)) $((300 + i % 9 * 8)); done) &
mover=$!
if [ -n "$probes" ]; then
    perf stat -x, -e probe_corvane_editor:paintgl,probe_corvane_editor:frametick -p "$pid" sleep "$seconds" 2>&1 |
        awk -F, '/paintgl/ { f = $1 } /frametick/ { t = $1 } END { printf "pointer       frames=%d ticks=%d frames_per_tick=%.3f\n", f, t, f / t }'
else
    report pointer "$(cost "$seconds")" "$playing"
fi
kill "$mover" 2>/dev/null || true
wait "$mover" 2>/dev/null || true
