#!/usr/bin/env bash
# Runs a test program that needs an X display: directly when one is set,
# otherwise under its own Xvfb.
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
