#!/usr/bin/env bash
# Sets up the machine (scripts/setup.sh) and builds everything into build/.
# Extra arguments go to the first CMake configure, e.g. -DCMAKE_BUILD_TYPE=Debug.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
if [[ ! -f "$root/build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$root/build" -G Ninja "$@" >/dev/null
fi
cmake --build "$root/build" --parallel
