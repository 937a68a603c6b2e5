#!/usr/bin/env bash
# Builds and runs every test twice (optimised, then with AddressSanitizer and
# UndefinedBehaviorSanitizer), the sound tests a third time under
# ThreadSanitizer, then runs each fuzz target briefly from a fixed
# seed (KOVO_FUZZ_SEED, KOVO_FUZZ_SECONDS change it), so a run repeats itself.
# Any failure or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

./tools/install-deps.sh

jobs=${KOVO_JOBS:-$(nproc)}
fuzz_seconds=${KOVO_FUZZ_SECONDS:-5}

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"

# One X server for all tests that need a display.
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      break
    fi
  done
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/${DISPLAY#:}" ] || [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break
    sleep 0.1
  done
fi
export LIBGL_ALWAYS_SOFTWARE=1

run_config() {
  local name=$1; shift
  echo "=== $name build"
  cmake -S . -B "build/$name" -G Ninja "$@" >/dev/null
  cmake --build "build/$name" -j "$jobs"
  echo "=== $name tests"
  ctest --test-dir "build/$name" -j "$jobs" --output-on-failure --timeout 600 | tee "build/$name/ctest.log"
  local n
  n=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "build/$name/ctest.log" | tail -n 1)
  total_pass=$((total_pass + ${n:-0}))
}
total_pass=0

run_config release -DCMAKE_BUILD_TYPE=Release
run_config asan -DCMAKE_BUILD_TYPE=Debug -DKOVO_SANITIZE=ON

# ThreadSanitizer over the sound library's threads: its tests only, to keep
# the run short.
echo "=== tsan build (sound)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOVO_TSAN=ON >/dev/null
cmake --build build/tsan -j "$jobs" --target test_sound
echo "=== tsan tests (sound)"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  ctest --test-dir build/tsan -L '^sound$' -j "$jobs" --output-on-failure --timeout 600 | tee build/tsan/ctest.log
n=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' build/tsan/ctest.log | tail -n 1)
total_pass=$((total_pass + ${n:-0}))

echo "=== fuzz build"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOVO_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j "$jobs"
fuzz_pass=0
fuzz_fail=0
shopt -s nullglob
for target in build/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="tests/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  seeds=()
  [ -d "$corpus" ] && seeds=("$corpus")
  echo "--- $name (${fuzz_seconds}s)"
  if "$target" -seed="${KOVO_FUZZ_SEED:-1}" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$work/" "$work" "${seeds[@]}" >"$work/log" 2>&1; then
    fuzz_pass=$((fuzz_pass + 1))
  else
    fuzz_fail=$((fuzz_fail + 1))
    tail -n 60 "$work/log"
    for a in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
      echo "artifact: $a"; od -A x -t x1z "$a" | head -n 20
    done
  fi
  rm -rf "$work"
done
echo "fuzz targets: $fuzz_pass ran clean, $fuzz_fail failed"
[ "$fuzz_fail" -eq 0 ]
echo "total: $((total_pass + fuzz_pass)) passed, 0 failed"
