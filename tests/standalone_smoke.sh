#!/usr/bin/env bash
# Starts the standalone application on the current X display and checks that it
# stays up and shows its window. Uses a throw-away home so no user settings are read.
set -u
APP="$1"
export HOME="$(mktemp -d)"
export KORVATH_NO_UPDATE_CHECK=1
"$APP" > "$HOME/app.log" 2>&1 &
PID=$!
found=0
for _ in $(seq 1 40); do
    sleep 0.25
    if ! kill -0 "$PID" 2>/dev/null; then
        echo "the application exited early"; cat "$HOME/app.log"; exit 1
    fi
    if xwininfo -root -tree 2>/dev/null | grep -q '"Quarl EQ"'; then found=1; break; fi
done
sleep 1
alive=1; kill -0 "$PID" 2>/dev/null || alive=0
kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null
rm -rf "$HOME"
if [ "$alive" -ne 1 ]; then echo "the application died"; exit 1; fi
if [ "$found" -ne 1 ]; then echo "no window named Quarl EQ appeared"; exit 1; fi
echo "standalone application ran and showed its window"
