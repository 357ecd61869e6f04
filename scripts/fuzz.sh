#!/usr/bin/env bash
# Runs the fuzz targets for a while each: scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Builds the clang flavour in build/fuzz (FUZZ_BUILD overrides it), then runs every target named
# (all of them when none is) for SECONDS (default 60), as many at once as there are cores. Each
# run reads its committed seeds in tests/fuzz/corpus/<name>/ and keeps what it finds in a work
# corpus, build/fuzz/tests/fuzz/corpus/<name>/, so the seeds stay as they are. Prints for each
# target the executions, the coverage and any crash, leak, time-out or property failure kept,
# and ends with status 1 when a run found one. FUZZ_FLAGS adds libFuzzer options to every run
# (FUZZ_FLAGS=-use_value_profile=1).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

seconds=60
if (($#)) && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
build=${FUZZ_BUILD:-$here/build/fuzz}

scripts/setup.sh
echo "== fuzz build in $build"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_targets >/dev/null

fuzz_folder=$build/tests/fuzz
targets=("$@")
if ((${#targets[@]} == 0)); then
  for binary in "$fuzz_folder"/fuzz_*; do
    [[ -x $binary && -f $binary ]] && targets+=("${binary##*/fuzz_}")
  done
fi
for name in "${targets[@]}"; do
  if [[ ! -x $fuzz_folder/fuzz_$name ]]; then
    echo "no fuzz target \"$name\"; there are: $(cd "$fuzz_folder" && ls fuzz_* | sed 's/^fuzz_//' | tr '\n' ' ')" >&2
    exit 2
  fi
done

# The targets that write files (the DOS layer syncs each save) run far faster in memory.
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi

logs=$fuzz_folder/logs
mkdir -p "$logs" "$fuzz_folder/crashes"

# One run: the time limit, a slow input counts as a hang after 30 s, inputs up to 4 KiB.
run_one() {
  local name=$1
  local found=$fuzz_folder/corpus/$name
  mkdir -p "$found"
  "$fuzz_folder/fuzz_$name" -max_total_time="$seconds" -max_len=4096 -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$fuzz_folder/crashes/$name-" ${FUZZ_FLAGS:-} \
    "$found" "tests/fuzz/corpus/$name" >"$logs/$name.log" 2>&1 || true
}

echo "== running ${#targets[@]} targets for ${seconds}s each"
slots=$(nproc)
for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= slots)); do wait -n || true; done
  rm -f "$fuzz_folder/crashes/$name-"*
  run_one "$name" &
done
wait

failed=0
printf '%-16s %12s %8s %8s  %s\n' target executions coverage features findings
for name in "${targets[@]}"; do
  log=$logs/$name.log
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  # The last status line carries the coverage reached: "cov: N ft: M".
  cover=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
  features=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
  findings=$(ls "$fuzz_folder/crashes/$name-"* 2>/dev/null || true)
  if [[ -n $findings ]]; then
    failed=1
    printf '%-16s %12s %8s %8s  %s\n' "$name" "${runs:-?}" "${cover:-?}" "${features:-?}" \
      "$(echo "$findings" | tr '\n' ' ')"
    grep -m 3 -E 'ERROR:|property does not hold|runtime error' "$log" | sed 's/^/    /' || true
  else
    printf '%-16s %12s %8s %8s  %s\n' "$name" "${runs:-?}" "${cover:-?}" "${features:-?}" none
  fi
done
echo "logs in $logs"
exit $failed
