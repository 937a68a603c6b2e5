#!/usr/bin/env bash
# Plays the program on the game data of the current folder and quits it the
# way a player does, through the menus: once the level runs, Escape opens the
# game menu, Up wraps to its last item ("QUIT GAME"), Return asks "Quit
# Game?" and Return answers yes. Needs an X display (run it under
# with-display.sh). Exits with the program's status; 124 when it did not end.
#   play-and-quit.sh PROGRAM [ARGUMENTS...]
set -u
program="$1"
shift
rm -f kovo3d.log
"$program" "$@" &
pid=$!

alive() { kill -0 "$pid" 2>/dev/null; }
# Waits up to $1 seconds for the log to show $2; false if the program ended first.
waitfor() {
  for _ in $(seq 1 "$1"); do
    grep -q "$2" kovo3d.log 2>/dev/null && return 0
    alive || return 1
    sleep 1
  done
  return 1
}

if waitfor 180 "Cache time"; then
  window=$(xdotool search --sync --pid "$pid" 2>/dev/null | head -n 1)
  # Without a window manager the window takes the keyboard only once it is
  # given the focus and the pointer enters it.
  if [ -n "$window" ]; then
    xdotool windowfocus --sync "$window" mousemove --window "$window" 100 100 2>/dev/null
  fi
  # A few frames of the level first, then the menu keys, one at a time,
  # with time for a slow (sanitizer-built, software-rendered) frame between.
  sleep 5
  for key in Escape Up Return Return; do
    alive || break
    xdotool key "$key" 2>/dev/null
    sleep 4
  done
fi

for _ in $(seq 1 60); do
  alive || break
  sleep 1
done
if alive; then
  echo "play-and-quit: the program did not end; stopping it" >&2
  kill -TERM "$pid" 2>/dev/null
  sleep 5
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit 124
fi
wait "$pid"
