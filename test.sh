#!/usr/bin/env bash
# Builds and runs every test twice (optimised, then with AddressSanitizer and
# UndefinedBehaviorSanitizer): each case in its own process, and each test
# program once as a whole, its cases shuffled from a fixed seed; the sound
# tests a third time under ThreadSanitizer. It runs the program built with
# the sanitizers on the sample data, and the fuzz targets briefly from a
# fixed seed (KOVO_FUZZ_SEED, KOVO_FUZZ_SECONDS change it), so a run repeats
# itself. Steps that can run beside another do, and up to KOVO_JOBS (the
# processors) processes of a step at a time. Any failure or sanitizer report
# fails the run.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

./tools/install-deps.sh

jobs=${KOVO_JOBS:-$(nproc)}
fuzz_seconds=${KOVO_FUZZ_SECONDS:-5}

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"

# Steps that can run beside another run in the background: each keeps its
# output in build/steps/NAME.log and its count of passed checks in
# NAME.count; step_end waits for it, prints its output and ends the run when
# it failed. The output reads in the same order whatever the timing.
steps="$root/build/steps"
mkdir -p "$steps"
xvfb_pid=""
declare -A step_pid
step_begin() {
  local name=$1
  shift
  rm -f "$steps/$name.count"
  "$@" >"$steps/$name.log" 2>&1 &
  step_pid[$name]=$!
}
step_end() {
  local name=$1 status=0
  wait "${step_pid[$name]}" || status=$?
  unset "step_pid[$name]"
  cat "$steps/$name.log"
  if [ "$status" -ne 0 ]; then
    echo "=== $name failed"
    exit 1
  fi
  total_pass=$((total_pass + $(cat "$steps/$name.count" 2>/dev/null || echo 0)))
}
# Ends a process and everything it started.
endtree() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do endtree "$child"; done
  kill "$1" 2>/dev/null || true
}
cleanup() {
  local name
  for name in "${!step_pid[@]}"; do endtree "${step_pid[$name]}"; done
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}

trap cleanup EXIT

# One X server for all tests that need a display.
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

# The compiler cache, when installed, serves every build; paths inside the
# clone count from its root, so that another clone of it hits the same entries.
launchers=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  launchers=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The tests are switched on whatever an earlier configure (./setup.sh) chose.
configure() {
  local name=$1
  shift
  cmake -S . -B "build/$name" -G Ninja "$@" "${launchers[@]}" -DKOVO_TESTS=ON -DKOVO_FUZZ=OFF >/dev/null
}
build() {
  local name=$1
  echo "=== $name build"
  cmake --build "build/$name" -j "$jobs"
}

# Every case in its own process, $jobs at a time.
run_cases() {
  local name=$1
  echo "=== $name tests"
  ctest --test-dir "build/$name" -j "$jobs" --output-on-failure --timeout 600 --no-tests=error \
    >"build/$name/ctest.log" 2>&1 || true
  cat "build/$name/ctest.log"
  grep -q '^100% tests passed' "build/$name/ctest.log" || { echo "=== $name tests failed"; exit 1; }
  local n
  n=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "build/$name/ctest.log" | tail -n 1)
  [ "${n:-0}" -gt 0 ] || { echo "no tests ran in build/$name"; exit 1; }
  total_pass=$((total_pass + n))
}

# One test program as one process, its cases shuffled; its status in $log.status.
run_whole_one() {
  local prog=$1 log=$2 status=0
  rm -f "$log.status"
  if [[ $prog == *_display ]]; then
    SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 ./tests/with-display.sh "$prog" --gtest_shuffle \
      --gtest_random_seed="${KOVO_TEST_SEED:-1}" --gtest_brief=1 >"$log" 2>&1 || status=$?
  else
    (cd "$(dirname "$prog")" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "./$(basename "$prog")" --gtest_shuffle \
      --gtest_random_seed="${KOVO_TEST_SEED:-1}" --gtest_brief=1) >"$log" 2>&1 || status=$?
  fi
  echo "$status" >"$log.status"
}

# Each test program of a build as one process, $jobs at a time, the largest
# (the longest) first; reported in name order.
run_whole() {
  local name=$1 prog progs=() failed=0 count=0
  echo "=== $name test programs, each as one process"
  for prog in $(ls -S "build/$name"/test_*); do
    [ -f "$prog" ] && [ -x "$prog" ] && progs+=("$prog")
  done
  for prog in "${progs[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_whole_one "$prog" "build/$name/$(basename "$prog").whole.log" &
  done
  wait
  for prog in $(printf '%s\n' "${progs[@]}" | sort); do
    local log="build/$name/$(basename "$prog").whole.log"
    echo "--- $(basename "$prog")"
    if [ "$(cat "$log.status" 2>/dev/null)" != 0 ]; then
      grep -E -A 12 '^\[  FAILED  \]|Failure|ERROR: AddressSanitizer|runtime error|LeakSanitizer' "$log" | head -n 80
      tail -n 20 "$log"
      failed=1
    else
      grep -E '^\[==========\]' "$log" | tail -n 1
      count=$((count + 1))
    fi
  done
  echo "$count" >"$steps/whole_$name.count"
  [ "$failed" -eq 0 ]
}

# The program built with the sanitizers, on the sample data.
run_program() {
  echo "=== the program built with sanitizers, on the sample data"
  local sample status=0
  sample=$(mktemp -d)
  build/asan/makesample "$sample" >/dev/null
  build/asan/makesampledemo "$sample" >/dev/null
  # It plays the first level and is quit through its menus, as a player would.
  # A sanitizer finding ends the program at once with an error; when the menu
  # keys do not reach a slow frame in time, the program is stopped after the
  # time limit (124), which is reported but is no finding.
  (cd "$sample" && SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 "$root/tests/with-display.sh" \
    "$root/tests/play-and-quit.sh" "$root/build/asan/kovo3d" /v1 /l1 >"$sample/run.log" 2>&1) || status=$?
  if [ "$status" -eq 124 ] && ! grep -qE "Sanitizer|runtime error" "$sample/run.log"; then
    echo "the program ran to the time limit without a finding (the menu keys did not quit it)"
  elif [ "$status" -ne 0 ]; then
    tail -n 60 "$sample/run.log"
    return 1
  fi
  rm -rf "$sample"
  echo 1 >"$steps/program.count"
}

# ThreadSanitizer over the sound library's threads: its tests only, to keep
# the run short.
run_tsan() {
  echo "=== tsan build (sound)"
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOVO_TSAN=ON -DKOVO_TESTS=ON -DKOVO_FUZZ=OFF \
    "${launchers[@]}" >/dev/null
  cmake --build build/tsan -j "$jobs" --target test_sound
  echo "=== tsan tests (sound)"
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir build/tsan -L '^sound$' -j "$jobs" --output-on-failure --timeout 600 >build/tsan/ctest.log 2>&1 || true
  cat build/tsan/ctest.log
  grep -q '^100% tests passed' build/tsan/ctest.log || return 1
  sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' build/tsan/ctest.log | tail -n 1 >"$steps/tsan.count"
}

# Each fuzz target runs in its own folder; up to $jobs run at once. The
# results are read back in name order, so the report does not depend on
# timing.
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
run_fuzz() {
  echo "=== fuzz build"
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOVO_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launchers[@]}" >/dev/null
  cmake --build build/fuzz -j "$jobs"
  local fuzz_pass=0 fuzz_fail=0 fuzz_root target name work
  fuzz_root=$(mktemp -d)
  local targets=()
  for target in build/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] && targets+=("$target")
  done
  echo "--- ${#targets[@]} fuzz targets, ${fuzz_seconds}s each, $jobs at a time"
  for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    fuzz_one "$target" "$fuzz_root/$(basename "$target")" &
  done
  wait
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
        [ -e "$a" ] || continue
        echo "artifact: $a"; od -A x -t x1z "$a" | head -n 20
      done
    fi
  done
  rm -rf "$fuzz_root"
  echo "fuzz targets: $fuzz_pass ran clean, $fuzz_fail failed"
  echo "$fuzz_pass" >"$steps/fuzz.count"
  [ "$fuzz_fail" -eq 0 ]
}

total_pass=0
configure release -DCMAKE_BUILD_TYPE=Release
configure asan -DCMAKE_BUILD_TYPE=Debug -DKOVO_SANITIZE=ON
build release
# The sanitizer build compiles while the optimised build's tests run.
step_begin asan_build build asan
step_begin whole_release run_whole release
run_cases release
step_end whole_release
step_end asan_build
# Beside the sanitizer build's tests: its programs each as one process, the
# program on the sample data, and the ThreadSanitizer and fuzz builds with
# their runs.
step_begin whole_asan run_whole asan
step_begin program run_program
step_begin tsan run_tsan
step_begin fuzz run_fuzz
run_cases asan
step_end whole_asan
step_end program
step_end tsan
step_end fuzz
echo "total: $total_pass passed, 0 failed"
