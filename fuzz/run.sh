#!/usr/bin/env bash
# Builds the fuzz targets with libFuzzer (clang preset, or the configured
# folder in FUZZ_BUILD) and runs each for the given seconds, FUZZ_JOBS at a
# time (default 4), on a work copy of its corpus; prints executions and
# coverage per target.
#
#   fuzz/run.sh <seconds> [target...]     (targets: zfile_read, zfile_bmp, ...)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:?usage: fuzz/run.sh <seconds> [target...]}"
shift
build="${FUZZ_BUILD:-build/clang}"
jobs="${FUZZ_JOBS:-4}"

if [ -z "${FUZZ_BUILD:-}" ]; then
  cmake --preset clang >/dev/null
fi
# Every fuzz target, or those asked for; other targets of the tree need not build.
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^fuzz_\([A-Za-z0-9_]*\): .*/\1/p' |
    grep -v '^replay_driver$' | sort -u)
fi
cmake --build "$build" -j6 --target "${targets[@]/#/fuzz_}"

work="$build/fuzz-work"
mkdir -p "$work"
run_one() {
  local name="$1"
  local corpus="$work/$name" artifacts="$work/$name-artifacts/"
  mkdir -p "$corpus" "$artifacts"
  local dict=()
  [ -f "fuzz/fuzz_$name.dict" ] && dict=(-dict="fuzz/fuzz_$name.dict")
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
    -rss_limit_mb=2048 -malloc_limit_mb=1024 -artifact_prefix="$artifacts" "${dict[@]}" \
    "$corpus" "${seeds[@]}" >"$work/$name.log" 2>&1
}

status=0
pids=()
for name in "${targets[@]}"; do
  run_one "$name" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

printf '%-16s %14s %8s %8s  %s\n' target executions cov ft result
for name in "${targets[@]}"; do
  log="$work/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  line=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
  result=ok
  grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|SUMMARY: UndefinedBehavior' "$log" && result="FAILED (see $log)"
  printf '%-16s %14s %8s %8s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $status
