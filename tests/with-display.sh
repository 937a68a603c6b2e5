#!/usr/bin/env bash
# Runs a test program that needs an X display: directly when one is set,
# otherwise under its own Xvfb. The leak checker skips the system libraries'
# own leaks unless the caller chose its options.
if [ -z "${LSAN_OPTIONS:-}" ]; then
  export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp:print_suppressions=0"
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
