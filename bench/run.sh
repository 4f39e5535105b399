#!/usr/bin/env bash
# Times norvane-cli on a large generated ADIF log, side by side with the
# cost of copying the file (dd) and with an awk one-liner, then runs the
# micro benchmarks. It measures and reports; it never fails on a slow figure.
#
# Usage: bench/run.sh [--records N] [--gigabyte] [--dir DIR] [--runs R]
#                     [--huge-line-mb M] [--build-dir DIR] [--no-micro]
set -euo pipefail
export LC_ALL=C

here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd -- "$here/.." && pwd)

records=1000000
dir="$here/data"
runs=5
huge_mb=0
build="$repo/build"
micro=1

usage() {
  cat <<EOF
Usage: bench/run.sh [options]

Builds norvane in Release if needed, writes a large ADIF log and times, in
the same run and each several times:
  dd           dd if=big.adi of=copy.adi bs=4M conv=fsync   (the floor)
  rm           rm of that copy, synced (what freeing a file of the log's size
               costs: a run without the backup frees the old log)
  mawk         mawk '{sub(/<[Ee][Oo][Rr]>\\r?\$/, "<TX_PWR:3>100 &")}1' big.adi > out.adi
  no-backup    norvane-cli --no-backup on a fresh copy of the log
  backup       norvane-cli (with the .bak) on a fresh copy of the log
  adif         norvane-cli --no-backup --adif-records on a fresh copy of the log
  adif-backup  norvane-cli --adif-records (with the .bak)
  adif-rules   norvane-cli --no-backup with every rule on (--phone-modes, --from,
               --to, --band, --station, --repair), each record inside them
  no-backup-lf, backup-lf
               the two line-mode runs on an LF copy of the log
then prints medians of the wall time, of the CPU time (user + system) and
of the bytes each norvane run wrote (write_bytes of /proc/PID/io), ratios
against the targets, peak memory, and runs the micro benchmarks
(build/bin/norvane-bench). Targets: CPU of norvane-cli --no-backup (either
way of reading) at most 0.5 times mawk's; wall at most 1.0 times dd's (1.5
times with the backup); the ADIF-records mode within 1.2 times the line
mode; every rule on within 1.2 times the ADIF-records mode; the backup costing at most 1.05 times the run without it, in wall
time and in bytes written, in both modes and on both logs; peak memory
under 64 MiB.

Options:
  --records N       records in the generated log (default 1000000, about 240 MB)
  --gigabyte        the large-log case: a log of about 1 GB (4300000 records).
                    Outcome: every record stamped, the count printed, the .bak
                    byte for byte the log as it was, memory bounded by the
                    longest line (the peak is judged against 64 MiB as always).
                    Needs about 6 GB free in --dir; with --runs 1 --no-micro it
                    takes a few minutes.
  --dir DIR         where the log and the scratch files go (default bench/data)
  --runs R          timed runs of each command (default 5)
  --huge-line-mb M  put one record of M MiB in the middle of the log
  --build-dir DIR   build folder (default build/ at the repository root)
  --no-micro        skip the micro benchmarks
  -h, --help        this text
EOF
}

die() {
  echo "run.sh: $*" >&2
  exit 1
}

need_value() {
  [[ $# -ge 2 && -n $2 ]] || die "$1 needs a value"
}

while [[ $# -gt 0 ]]; do
  case $1 in
    --records) need_value "$@"; records=$2; shift 2 ;;
    --records=*) records=${1#*=}; shift ;;
    --gigabyte) records=4300000; shift ;;
    --dir) need_value "$@"; dir=$2; shift 2 ;;
    --dir=*) dir=${1#*=}; shift ;;
    --runs) need_value "$@"; runs=$2; shift 2 ;;
    --runs=*) runs=${1#*=}; shift ;;
    --huge-line-mb) need_value "$@"; huge_mb=$2; shift 2 ;;
    --huge-line-mb=*) huge_mb=${1#*=}; shift ;;
    --build-dir) need_value "$@"; build=$2; shift 2 ;;
    --build-dir=*) build=${1#*=}; shift ;;
    --no-micro) micro=0; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; die "unknown argument: $1" ;;
  esac
done

[[ $records =~ ^[0-9]+$ && $records -ge 1 ]] || die "--records needs a whole number of at least 1"
[[ $runs =~ ^[0-9]+$ && $runs -ge 1 ]] || die "--runs needs a whole number of at least 1"
[[ $huge_mb =~ ^[0-9]+$ ]] || die "--huge-line-mb needs a whole number"

for tool in cmake mawk dd sync cp cmp awk; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs what is needed)"
done
[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing (Debian package 'time'; see scripts/setup.sh)"

mkdir -p -- "$dir"
dir=$(cd -- "$dir" && pwd)
case $build in /*) ;; *) build="$PWD/$build" ;; esac

# --- (a) build ---------------------------------------------------------------

echo "== build ($build)"
cache="$build/CMakeCache.txt"
if [[ ! -f $cache ]]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$repo" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DNORVANE_BUILD_BENCH=ON >/dev/null
else
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
  with_bench=$(sed -n 's/^NORVANE_BUILD_BENCH:[A-Z]*=//p' "$cache")
  if [[ $build_type != Release || $with_bench != ON ]]; then
    echo "   reconfiguring: build type '$build_type' -> Release, benchmarks '$with_bench' -> ON"
    cmake "$build" -DCMAKE_BUILD_TYPE=Release -DNORVANE_BUILD_BENCH=ON >/dev/null
  fi
fi
targets=(norvane-cli norvane-genlog)
((micro)) && targets+=(norvane-bench)
if ! build_log=$(cmake --build "$build" --target "${targets[@]}" 2>&1); then
  echo "$build_log" >&2
  die "build failed"
fi
cli="$build/bin/norvane-cli"
genlog="$build/bin/norvane-genlog"
bench="$build/bin/norvane-bench"

# --- (b) the log --------------------------------------------------------------

log="$dir/big.adi"
meta="$log.meta"
want="records=$records huge_mb=$huge_mb genlog=$(cksum <"$genlog" | cut -d' ' -f1)"
expected_size=$((records * 250 + huge_mb * 1048576))
# The log, the dd copy, the awk output, the copy stamped in place, its
# temporary new file and its .bak may all be there at once.
avail_kb=$(df -Pk -- "$dir" | awk 'NR == 2 { print $4 }')
have_log=0
[[ -f $log && -f $meta && $(cat -- "$meta") == "$want" ]] && have_log=1
need_kb=$(((expected_size * (have_log ? 6 : 7)) / 1024))
((avail_kb > need_kb)) || die "not enough space in $dir: need about $((need_kb / 1024)) MiB, have $((avail_kb / 1024)) MiB"

if ((have_log)); then
  echo "== log: reusing $log"
else
  echo "== log: generating $records records into $log"
  rm -f -- "$meta"
  huge_args=()
  ((huge_mb > 0)) && huge_args=(--huge-line-mb "$huge_mb")
  "$genlog" --records "$records" "${huge_args[@]}" "$log"
  echo "$want" >"$meta"
fi
log_bytes=$(stat -c %s -- "$log")
log_mb=$(awk -v b="$log_bytes" 'BEGIN { printf "%.1f", b / 1e6 }')

work=$(mktemp -d -- "$dir/run.XXXXXX")
cleanup() { rm -rf -- "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- (c) end-to-end timing ----------------------------------------------------

fs=$(df -PT -- "$dir" | awk 'NR == 2 { print $2 }')
echo "== machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1), $(uname -sr), $fs at $dir"
# The sources the build folder was configured from: normally this repository.
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
src=${src:-$repo}
source_state=$src
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  source_state+=" at commit $(git -C "$src" rev-parse --short HEAD)"
  if [[ -n $(git -C "$src" status --porcelain -- adif files run cli CMakeLists.txt 2>/dev/null) ]]; then
    source_state+=", with uncommitted changes in adif/, files/, run/, cli/ or CMakeLists.txt"
  fi
fi
echo "== source: $source_state"
echo "== load average before timing: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine skews the figures)"
echo "== log: $log_bytes bytes ($log_mb MB), $records records$( ((huge_mb > 0)) && echo ", one of $huge_mb MiB")"
echo "== timing: $runs rounds of dd, rm, mawk, no-backup, backup, adif, adif-backup, adif-rules, no-backup-lf, backup-lf (in this order); reported: median, best and worst wall time, median CPU time (user + system)"

awk_prog='{sub(/<[Ee][Oo][Rr]>\r?$/, "<TX_PWR:3>100 &")}1'
cli_values=(--cw=100 --ssb=100 --digi=100)
names=(dd rm mawk no-backup backup adif adif-backup adif-rules no-backup-lf backup-lf)
# Every rule on, with every record inside the conditions: each record's
# date, band, station and power are read and checked, and all are stamped.
all_bands=2190m,630m,560m,160m,80m,60m,40m,30m,20m,17m,15m,12m,10m,8m,6m,5m,4m,2m,1.25m,70cm,33cm,23cm,13cm
all_bands+=,9cm,6cm,3cm,1.25cm,6mm,4mm,2.5mm,2mm,1mm,submm
rule_args=(--phone-modes --from=1900-01-01 --to=2999-12-31 "--band=$all_bands" --station=R3NVN --repair)
declare -A walls rss users syss cpus wbytes

# Runs the command under /usr/bin/time, after writing every dirty page out so
# that earlier steps leave no disk work behind. Adds the wall time (seconds),
# the CPU seconds in user and kernel mode, and the peak memory (KiB) to the
# lists of `name`.
timed() {
  local name=$1
  shift
  sync
  local start end status=0
  start=$EPOCHREALTIME
  /usr/bin/time -f '%e %M %U %S' -o "$work/time.txt" "$@" || status=$?
  end=$EPOCHREALTIME
  if ((status != 0)); then
    echo "run.sh: '$name' failed with status $status:" >&2
    cat -- "$work/time.txt" "$work/stderr.txt" 2>/dev/null >&2 || true
    exit 1
  fi
  local peak user sys
  read -r _ peak user sys < <(tail -n1 -- "$work/time.txt")
  walls[$name]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') "
  rss[$name]+="$peak "
  users[$name]+="$user "
  syss[$name]+="$sys "
  cpus[$name]+="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') "
  if [[ -s $work/io.txt ]]; then
    wbytes[$name]+="$(cat -- "$work/io.txt") "
    rm -f -- "$work/io.txt"
  fi
}

# Runs norvane-cli with its output in stdout.txt and stderr.txt, and the
# bytes it wrote (write_bytes: what went to the page cache to be written to
# disk; its reaped child's count in the shell's own /proc entry) in io.txt.
# shellcheck disable=SC2016 # expanded by the inner shell
run_cli='"$@" >"$0" 2>"${0%/*}/stderr.txt"; s=$?; sed -n "s/^write_bytes: //p" /proc/$$/io >"${0%/*}/io.txt"; exit $s'

lf_log="$work/big-lf.adi"
# The same log with LF breaks, for the line-mode runs on an LF log.
tr -d '\r' <"$log" >"$lf_log"
lf_bytes=$(stat -c %s -- "$lf_log")

fresh_copy() {
  rm -f -- "$work/log.adi" "$work/log.bak"
  cp -- "${1:-$log}" "$work/log.adi"
}

check_count() {
  local got
  got=$(cat -- "$work/stdout.txt")
  [[ $got == *" $records "* ]] || die "norvane-cli reported '$got', expected $records records"
}

for ((round = 1; round <= runs; round++)); do
  [[ -t 2 ]] && printf '   round %d/%d\r' "$round" "$runs" >&2

  rm -f -- "$work/copy.adi"
  timed dd dd if="$log" of="$work/copy.adi" bs=4M conv=fsync status=none
  timed rm rm -f -- "$work/copy.adi"

  rm -f -- "$work/out.adi"
  # shellcheck disable=SC2016 # expanded by the inner shell
  timed mawk sh -c 'exec mawk "$1" "$2" >"$3"' mawk "$awk_prog" "$log" "$work/out.adi"
  rm -f -- "$work/out.adi"

  fresh_copy
  # shellcheck disable=SC2016
  timed no-backup sh -c "$run_cli" "$work/stdout.txt" \
    "$cli" --no-backup "${cli_values[@]}" "$work/log.adi"
  check_count
  if ((round == 1)); then
    stamped=$(grep -ac '<TX_PWR:3>100 <EOR>' "$work/log.adi" || true)
    [[ $stamped == "$records" ]] || die "the stamped log has $stamped stamped records, expected $records"
    [[ ! -e $work/log.bak ]] || die "--no-backup left a .bak"
  fi

  fresh_copy
  # shellcheck disable=SC2016
  timed backup sh -c "$run_cli" "$work/stdout.txt" \
    "$cli" "${cli_values[@]}" "$work/log.adi"
  check_count
  if ((round == 1)); then
    cmp -s -- "$log" "$work/log.bak" || die "the .bak differs from the log as it was"
  fi

  fresh_copy
  # shellcheck disable=SC2016
  timed adif sh -c "$run_cli" "$work/stdout.txt" \
    "$cli" --no-backup --adif-records "${cli_values[@]}" "$work/log.adi"
  check_count
  if ((round == 1)); then
    stamped=$(grep -ac '<TX_PWR:3>100 <EOR>' "$work/log.adi" || true)
    [[ $stamped == "$records" ]] || die "--adif-records stamped $stamped records, expected $records"
  fi

  fresh_copy
  # shellcheck disable=SC2016
  timed adif-backup sh -c "$run_cli" "$work/stdout.txt" \
    "$cli" --adif-records "${cli_values[@]}" "$work/log.adi"
  check_count
  if ((round == 1)); then
    cmp -s -- "$log" "$work/log.bak" || die "the .bak (--adif-records) differs from the log as it was"
  fi

  fresh_copy
  # shellcheck disable=SC2016
  timed adif-rules sh -c "$run_cli" "$work/stdout.txt" \
    "$cli" --no-backup "${rule_args[@]}" "${cli_values[@]}" "$work/log.adi"
  check_count
  if ((round == 1)); then
    stamped=$(grep -ac '<TX_PWR:3>100 <EOR>' "$work/log.adi" || true)
    [[ $stamped == "$records" ]] || die "every rule on stamped $stamped records, expected $records"
  fi

  fresh_copy "$lf_log"
  # shellcheck disable=SC2016
  timed no-backup-lf sh -c "$run_cli" "$work/stdout.txt" \
    "$cli" --no-backup "${cli_values[@]}" "$work/log.adi"
  check_count

  fresh_copy "$lf_log"
  # shellcheck disable=SC2016
  timed backup-lf sh -c "$run_cli" "$work/stdout.txt" \
    "$cli" "${cli_values[@]}" "$work/log.adi"
  check_count
  if ((round == 1)); then
    cmp -s -- "$lf_log" "$work/log.bak" || die "the .bak of the LF log differs from the log as it was"
  fi
  rm -f -- "$work/log.adi" "$work/log.bak"
done
[[ -t 2 ]] && printf '%*s\r' 20 '' >&2

median() { tr ' ' '\n' | awk 'NF' | sort -g | awk '{ v[NR] = $1 } END { printf "%.4f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best() { tr ' ' '\n' | awk 'NF' | sort -g | head -n1; }
peak() { tr ' ' '\n' | awk 'NF' | sort -g | tail -n1; }

declare -A med cpu
echo
printf '%-10s %9s %9s %9s %7s %7s %7s %7s %13s\n' command median_s best_s worst_s MB/s user_s sys_s cpu_s peak_RSS_MiB
for name in "${names[@]}"; do
  med[$name]=$(median <<<"${walls[$name]}")
  cpu[$name]=$(median <<<"${cpus[$name]}")
  b=$(best <<<"${walls[$name]}")
  w=$(peak <<<"${walls[$name]}")
  p=$(peak <<<"${rss[$name]}")
  printf '%-10s %9.3f %9.3f %9.3f %7.0f %7.2f %7.2f %7.2f %13.1f\n' "$name" "${med[$name]}" "$b" "$w" \
    "$(awk -v s="${med[$name]}" -v b="$log_bytes" 'BEGIN { print b / 1e6 / s }')" \
    "$(median <<<"${users[$name]}")" "$(median <<<"${syss[$name]}")" "${cpu[$name]}" \
    "$(awk -v k="$p" 'BEGIN { print k / 1024 }')"
done
echo "(median_s, best_s, worst_s: wall time; MB/s: log size over the median; user_s, sys_s: medians of the"
echo " CPU time from /usr/bin/time; cpu_s: median of user + sys over the rounds)"

verdict() { awk -v v="$1" -v t="$2" -v op="$3" 'BEGIN { ok = op == "<=" ? v <= t : v < t; print ok ? "PASS" : "MISS" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo
echo "ratios (PASS/MISS judged on the medians; the ratio of the best times is shown beside the wall ones):"
printf '  %-28s %8s %8s   %-9s %s\n' ratio median best target verdict
declare -A bst
for name in "${names[@]}"; do bst[$name]=$(best <<<"${walls[$name]}"); done
wall_line() {  # label numerator denominator target
  local r rb
  r=$(ratio "${med[$2]}" "${med[$3]}")
  rb=$(ratio "${bst[$2]}" "${bst[$3]}")
  printf '  %-28s %8s %8s   %-9s %s\n' "$1" "$r" "$rb" "<= $4" "$(verdict "$r" "$4" '<=')"
}
cpu_line() {  # label numerator denominator target
  local r
  r=$(ratio "${cpu[$2]}" "${cpu[$3]}")
  printf '  %-28s %8s %8s   %-9s %s\n' "$1" "$r" "" "<= $4" "$(verdict "$r" "$4" '<=')"
}
cpu_line "CPU no-backup / mawk" no-backup mawk 0.5
cpu_line "CPU adif / mawk" adif mawk 0.5
wall_line "wall no-backup / dd" no-backup dd 1.0
wall_line "wall adif / dd" adif dd 1.0
wall_line "wall backup / dd" backup dd 1.5
# No target: the run without the backup frees the old log, which dd never
# does; on a file system that discards freed blocks at once that is no
# small part of the run.
printf '  %-28s %8s %8s   %s\n' "wall no-backup / (dd + rm)" \
  "$(ratio "${med[no-backup]}" "$(awk -v a="${med[dd]}" -v b="${med[rm]}" 'BEGIN { print a + b }')")" "" "(no target)"
wall_line "wall adif / no-backup" adif no-backup 1.2
cpu_line "CPU adif / no-backup" adif no-backup 1.2
wall_line "wall adif-rules / adif" adif-rules adif 1.2
cpu_line "CPU adif-rules / adif" adif-rules adif 1.2
wall_line "wall backup / no-backup" backup no-backup 1.05
wall_line "wall adif-backup / adif" adif-backup adif 1.05
wall_line "wall backup-lf / no-backup-lf" backup-lf no-backup-lf 1.05
declare -A wmed
echo "bytes written (median of write_bytes over the rounds; the log is $log_bytes bytes, its LF copy $lf_bytes):"
for name in no-backup backup adif adif-backup no-backup-lf backup-lf; do
  wmed[$name]=$(median <<<"${wbytes[$name]:-0}")
  printf '  %-28s %14.0f\n' "$name" "${wmed[$name]}"
done
bytes_line() {  # label numerator denominator target
  local r
  r=$(ratio "${wmed[$2]}" "${wmed[$3]}")
  printf '  %-28s %8s %8s   %-9s %s\n' "$1" "$r" "" "<= $4" "$(verdict "$r" "$4" '<=')"
}
bytes_line "bytes backup / no-backup" backup no-backup 1.05
bytes_line "bytes adif-backup / adif" adif-backup adif 1.05
bytes_line "bytes backup-lf / no-backup-lf" backup-lf no-backup-lf 1.05
echo "peak memory (largest max RSS over the runs):"
for name in no-backup backup adif adif-backup adif-rules no-backup-lf backup-lf; do
  p=$(peak <<<"${rss[$name]}")
  m=$(awk -v k="$p" 'BEGIN { printf "%.1f", k / 1024 }')
  printf '  %-28s %8s MiB          %-9s %s\n' "$name" "$m" "< 64 MiB" "$(verdict "$p" 65536 '<')"
done

# --- (d) micro benchmarks -----------------------------------------------------

if ((micro)); then
  echo
  echo "== micro benchmarks ($bench)"
  "$bench" --benchmark_min_time=0.2
fi
