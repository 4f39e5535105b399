#!/usr/bin/env bash
# Sets up, builds and runs every test. Then, for robustness:
#  - replays the fuzz corpus and the kept findings (fuzz/corpus, fuzz/regressions)
#    through the fuzz target, and fuzzes for a short while with a fixed seed
#    (build-fuzz/, clang with libFuzzer);
#  - builds everything once more under AddressSanitizer and
#    UndefinedBehaviorSanitizer (build-asan/) and runs the whole test suite there;
#  - builds the Debian package, installs it on this machine, runs the
#    installed programs and removes it again (scripts/package-test.sh);
#  - cross-builds the core, the window norvane.exe and norvane-cli for
#    Windows and runs their tests under Wine (scripts/windows.sh,
#    build-windows/).
#  - builds the Windows installer and portable zip, and installs, runs,
#    upgrades and uninstalls them under Wine in a prefix of their own
#    (scripts/package-windows-test.sh).
# Any failure, finding or sanitizer report fails the script.
#   NORVANE_FUZZ_SECONDS  length of the short fuzz session (default 90)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
step() { echo "== test.sh: $* ($(date -u +%H:%M:%S))"; }

step "build and run the tests"
bash "$root/scripts/build.sh"
(cd "$root/build" && ctest --output-on-failure --parallel "$jobs")

step "fuzz target: replay the corpus and the kept findings"
fuzz="$root/build-fuzz"
if [[ ! -f $fuzz/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNORVANE_FUZZ=ON -DNORVANE_BUILD_TESTS=OFF -DNORVANE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$fuzz" --parallel --target norvane-fuzz
"$fuzz/bin/norvane-fuzz" "$root"/fuzz/corpus/* "$root"/fuzz/regressions/* 2>&1 | tail -n 3

seconds="${NORVANE_FUZZ_SECONDS:-90}"
step "fuzz target: a short session (seed 1, ${seconds} s)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
if ! "$fuzz/bin/norvane-fuzz" -seed=1 -max_total_time="$seconds" -dict="$root/fuzz/adif.dict" \
  -max_len=4096 -artifact_prefix="$fuzz/" -print_final_stats=1 \
  "$scratch" "$root/fuzz/corpus" "$root/fuzz/regressions" >"$fuzz/session.log" 2>&1; then
  tail -n 40 "$fuzz/session.log" >&2
  echo "test.sh: the fuzzer found a fault; the input is in $fuzz/ (crash-*, leak-*, timeout-*)" >&2
  exit 1
fi
grep -E '^Done|stat::number_of_executed_units' "$fuzz/session.log" || true

step "build and run the tests under AddressSanitizer and UndefinedBehaviorSanitizer"
asan="$root/build-asan"
if [[ ! -f $asan/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNORVANE_SANITIZE=ON -DNORVANE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$asan" --parallel
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$asan" && ctest --output-on-failure --parallel "$jobs")

step "the Debian package: build, check, install, run, remove"
bash "$root/scripts/package-test.sh"
step "Windows: cross-build with MinGW-w64 and run the tests under Wine"
bash "$root/scripts/windows.sh"
step "the Windows packages: build, install, run, upgrade, uninstall under Wine"
bash "$root/scripts/package-windows-test.sh"
step "all passed"
