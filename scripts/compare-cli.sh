#!/usr/bin/env bash
# Runs two builds of norvane-cli over the same logs with every option set
# and says where they differ: the log's and the backup's bytes, standard
# output, standard error and the exit status. For changes that must not
# change what a run does (a new layout, a faster path).
#   bash scripts/compare-cli.sh OLD_CLI NEW_CLI [LOG...]
# Without logs it uses the fuzz corpus and kept findings, a generated bench
# log (norvane-genlog beside NEW_CLI), an LF copy of it and a few edge cases.
set -euo pipefail
old="$(realpath "$1")"; new="$(realpath "$2")"; shift 2
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

logs=("$@")
if ((${#logs[@]} == 0)); then
  logs=("$root"/fuzz/corpus/* "$root"/fuzz/regressions/*)
  mkdir -p "$work/made"
  "$(dirname "$new")/norvane-genlog" --records 20000 "$work/made/bench.adi"
  tr -d '\r' <"$work/made/bench.adi" >"$work/made/bench-lf.adi"
  printf '' >"$work/made/empty.adi"
  printf 'no header here\n' >"$work/made/plain.txt"
  printf '<EOH>\n<CALL:4>DL1X <MODE:2>CW <TX_PWR:3>100 <EOR>' >"$work/made/no-final-break.adi"
  logs+=("$work"/made/*)
fi

option_sets=(
  ""
  "--only-new"
  "--adif-records"
  "--adif-records --only-new"
  "--no-backup"
  "--dry-run"
  "--cw=0.5 --ssb=10 --digi=1000"
  "--cw=0.25 --ssb=100.0 --digi=5 --adif-records --only-new"
)

differ=0
runs=0
for log in "${logs[@]}"; do
  for opts in "${option_sets[@]}"; do
    for side in old new; do
      d="$work/$side"
      rm -rf "$d"; mkdir -p "$d"
      cp "$log" "$d/log.adi"
      cli="$old"; [[ $side == new ]] && cli="$new"
      # shellcheck disable=SC2086
      (cd "$d" && set +e; "$cli" $opts log.adi >stdout 2>stderr; echo $? >status)
    done
    runs=$((runs + 1))
    for f in log.adi log.bak stdout stderr status; do
      if [[ -e $work/old/$f || -e $work/new/$f ]] && ! cmp -s "$work/old/$f" "$work/new/$f"; then
        echo "differ: $(basename "$log") [$opts] $f"
        differ=1
      fi
    done
  done
done
echo "compare-cli: $runs runs, $([[ $differ == 0 ]] && echo 'all alike' || echo 'some differ')"
exit $differ
