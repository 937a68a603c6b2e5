#!/usr/bin/env bash
# First run on a fresh Debian machine: install what is needed, build, make
# the sample data and start the game on it.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVO_TESTS=OFF
cmake --build build/release

mkdir -p build/sample
if [ -x build/release/makesample ]; then
  build/release/makesample build/sample
  # The attract loop's demo, recorded by the game on the group just written.
  build/release/makesampledemo build/sample > build/sample/makesampledemo.log
fi
cd build/sample
# Without arguments the sample's first level starts directly.
if [ $# -eq 0 ]; then
  set -- /v1 /l1
fi
exec ../release/kovo3d "$@"
