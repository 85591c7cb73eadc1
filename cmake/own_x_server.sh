#!/bin/sh
# own_x_server.sh <command>...: runs the command on an X server of its own (Xvfb, 1280x1024x24)
# and exits with its status. The server picks a free display number itself and names it (-displayfd),
# so any number of these start side by side; xvfb-run -a guesses a free number and races.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/own_x_server.XXXXXX") || exit 1
mkfifo "$dir/display"
# The fifo opens for writing once it is open for reading below; a server that fails to start closes
# it unwritten, and the read ends with an empty display.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/server.log" &
server=$!
# Ends the server. One that takes the signal on its way to sleep sleeps on (Xvfb then waits for
# a client that never comes): a watchdog asks again, then makes it go; the wait ends as the server
# does, and the watchdog with it.
stop_server() {
    kill "$server" 2>/dev/null
    (sleep 5; kill "$server"; sleep 5; kill -s KILL "$server") >/dev/null 2>&1 </dev/null &
    watchdog=$!
    wait "$server" 2>/dev/null
    kill "$watchdog" 2>/dev/null
}
# A test stopped from outside (its time-out) takes its server with it.
trap 'stop_server; rm -rf "$dir"; exit 143' TERM INT HUP
read -r display < "$dir/display"
if [ -z "$display" ]; then
    echo "own_x_server.sh: Xvfb did not start:" >&2
    cat "$dir/server.log" >&2
    stop_server
    rm -rf "$dir"
    exit 1
fi
DISPLAY=":$display" "$@"
status=$?
stop_server
rm -rf "$dir"
exit $status
