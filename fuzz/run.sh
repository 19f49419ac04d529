#!/usr/bin/env bash
# Runs one fuzz target on a copy of its kept corpus, then merges into the kept corpus what the run
# found that adds coverage. Everything the run writes (logs, the working corpus, crashes, libFuzzer's
# own temporaries) stays in <build>/runs/<target>.
#
#   fuzz/run.sh <target> [seconds=600] [workers=4] [build=build-fuzz]
set -euo pipefail
target=$1
seconds=${2:-600}
workers=${3:-4}
build=$(cd "${4:-build-fuzz}" && pwd)
kept=$(cd "$(dirname "$0")" && pwd)/corpus/$target
fuzzer=$build/bin/${target}_fuzz
run=$build/runs/$target
[ -x "$fuzzer" ] || { echo "no $fuzzer: build with MORIX_FUZZ first (fuzz/README.md)" >&2; exit 2; }

rm -rf "$run"
mkdir -p "$run/corpus" "$run/artifacts" "$run/tmp"
cp "$kept"/* "$run/corpus/"
cd "$run"
export TMPDIR=$run/tmp
"$fuzzer" -runs=0 "$kept" > before.log 2>&1
# Crashes are kept as artifacts and the run goes on, so that one finding does not hide the next.
"$fuzzer" -fork="$workers" -ignore_crashes=1 -timeout=30 -max_total_time="$seconds" \
  -artifact_prefix="$run/artifacts/" "$run/corpus" > run.log 2>&1 || true
# Kept: what adds edges, not every new counter value, so that the kept corpus stays small; the
# run's whole corpus stays in $run/corpus to go on from.
"$fuzzer" -merge=1 -use_counters=0 "$kept" "$run/corpus" > merge.log 2>&1
"$fuzzer" -runs=0 "$kept" > after.log 2>&1
rmdir "$run/tmp" 2> /dev/null || true

echo "target:    $target, ${seconds}s, $workers workers"
echo "before:    $(grep -m1 INITED before.log)"
echo "run:       $(grep -E '^#[0-9]+: cov' run.log | tail -1)"
echo "after:     $(grep -m1 INITED after.log)"
echo "kept:      $(ls "$kept" | wc -l) files"
echo "artifacts: $(ls artifacts | wc -l)"
