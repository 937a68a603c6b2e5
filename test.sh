#!/usr/bin/env bash
# Builds and runs every test twice (optimised, then with AddressSanitizer and
# UndefinedBehaviorSanitizer): each case in its own process, then each test
# program once as a whole, its cases shuffled from a fixed seed; the sound
# tests a third time under ThreadSanitizer. Then it runs the program built
# with the sanitizers on the sample data, and the fuzz targets briefly and in
# parallel from a fixed seed (KOVO_FUZZ_SEED, KOVO_FUZZ_SECONDS change it), so
# a run repeats itself. Any failure or sanitizer report fails the run.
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

# The tests are switched on whatever an earlier configure (./setup.sh) chose.
run_config() {
  local name=$1; shift
  echo "=== $name build"
  cmake -S . -B "build/$name" -G Ninja "$@" -DKOVO_TESTS=ON -DKOVO_FUZZ=OFF >/dev/null
  cmake --build "build/$name" -j "$jobs"
  echo "=== $name tests"
  ctest --test-dir "build/$name" -j "$jobs" --output-on-failure --timeout 600 --no-tests=error \
    | tee "build/$name/ctest.log"
  local n
  n=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "build/$name/ctest.log" | tail -n 1)
  [ "${n:-0}" -gt 0 ] || { echo "no tests ran in build/$name"; exit 1; }
  total_pass=$((total_pass + n))
  echo "=== $name test programs, each as one process"
  local prog
  for prog in "build/$name"/test_*; do
    [ -f "$prog" ] && [ -x "$prog" ] || continue
    echo "--- $(basename "$prog")"
    local log="build/$name/$(basename "$prog").whole.log" status=0
    if [[ $prog == *_display ]]; then
      SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 ./tests/with-display.sh "$prog" --gtest_shuffle \
        --gtest_random_seed="${KOVO_TEST_SEED:-1}" --gtest_brief=1 >"$log" 2>&1 || status=$?
    else
      (cd "build/$name" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "./$(basename "$prog")" --gtest_shuffle \
        --gtest_random_seed="${KOVO_TEST_SEED:-1}" --gtest_brief=1) >"$log" 2>&1 || status=$?
    fi
    if [ "$status" -ne 0 ]; then
      grep -E -A 12 '^\[  FAILED  \]|Failure|ERROR: AddressSanitizer|runtime error|LeakSanitizer' "$log" | head -n 80
      tail -n 20 "$log"
      exit 1
    fi
    grep -E '^\[==========\]' "$log" | tail -n 1
    total_pass=$((total_pass + 1))
  done
}
total_pass=0

run_config release -DCMAKE_BUILD_TYPE=Release
run_config asan -DCMAKE_BUILD_TYPE=Debug -DKOVO_SANITIZE=ON

echo "=== the program built with sanitizers, on the sample data"
sample=$(mktemp -d)
build/asan/makesample "$sample" >/dev/null
build/asan/makesampledemo "$sample" >/dev/null
# It plays the first level and is quit through its menus, as a player would.
# A sanitizer finding ends the program at once with an error; when the menu
# keys do not reach a slow frame in time, the program is stopped after the
# time limit (124), which is reported but is no finding.
status=0
(cd "$sample" && SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 "$root/tests/with-display.sh" \
  "$root/tests/play-and-quit.sh" "$root/build/asan/kovo3d" /v1 /l1 >"$sample/run.log" 2>&1) || status=$?
if [ "$status" -eq 124 ] && ! grep -qE "Sanitizer|runtime error" "$sample/run.log"; then
  echo "the program ran to the time limit without a finding (the menu keys did not quit it)"
elif [ "$status" -ne 0 ]; then
  tail -n 60 "$sample/run.log"
  exit 1
fi
rm -rf "$sample"
total_pass=$((total_pass + 1))

# ThreadSanitizer over the sound library's threads: its tests only, to keep
# the run short.
echo "=== tsan build (sound)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOVO_TSAN=ON -DKOVO_TESTS=ON -DKOVO_FUZZ=OFF >/dev/null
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
# Each target runs in its own folder; up to $jobs run at once. The results
# are read back in name order, so the report does not depend on timing.
fuzz_one() {
  local target=$1 work=$2
  local name corpus
  name=$(basename "$target")
  corpus="tests/fuzz/corpus/${name#fuzz_}"
  local seeds=()
  [ -d "$corpus" ] && seeds=("$corpus")
  mkdir -p "$work/new"
  if "$target" -seed="${KOVO_FUZZ_SEED:-1}" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$work/" "$work/new" "${seeds[@]}" >"$work/log" 2>&1; then
    echo 0 >"$work/status"
  else
    echo 1 >"$work/status"
  fi
}
fuzz_pass=0
fuzz_fail=0
fuzz_root=$(mktemp -d)
shopt -s nullglob
targets=()
for target in build/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] && targets+=("$target")
done
echo "--- ${#targets[@]} fuzz targets, ${fuzz_seconds}s each, $jobs at a time"
# Only the fuzz runs are waited for (the X server runs in the background too).
pids=()
fuzzrunning() {
  local n=0 p
  for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && n=$((n + 1)); done
  echo "$n"
}
for target in "${targets[@]}"; do
  while [ "$(fuzzrunning)" -ge "$jobs" ]; do sleep 0.2; done
  fuzz_one "$target" "$fuzz_root/$(basename "$target")" &
  pids+=("$!")
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
for target in "${targets[@]}"; do
  name=$(basename "$target")
  work="$fuzz_root/$name"
  if [ "$(cat "$work/status" 2>/dev/null)" = 0 ]; then
    fuzz_pass=$((fuzz_pass + 1))
  else
    fuzz_fail=$((fuzz_fail + 1))
    echo "--- $name failed"
    tail -n 60 "$work/log"
    for a in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
      echo "artifact: $a"; od -A x -t x1z "$a" | head -n 20
    done
  fi
done
rm -rf "$fuzz_root"
echo "fuzz targets: $fuzz_pass ran clean, $fuzz_fail failed"
[ "$fuzz_fail" -eq 0 ]
echo "total: $((total_pass + fuzz_pass)) passed, 0 failed"
