#!/usr/bin/env bash
# CTest's BUILD_TESTING switches the tests, as packagers' tools set it, and MORIX_TESTS, its former
# name, still does, once: the source tree configured each way in a folder of its own (only
# configured, not built) has tests or none.
# Usage: build_testing.sh <source-root> <cmake> <ctest>
set -uo pipefail
source_dir=$1 cmake=$2 ctest=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/morix-build-testing.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failed=0

# tests_after <folder> <option>...: configures the folder with the options; prints how many tests
# ctest sees there.
tests_after() {
  local dir=$1
  shift
  if ! "$cmake" -S "$source_dir" -B "$dir" -DMORIX_BENCH=OFF "$@" >"$dir.log" 2>&1; then
    cat "$dir.log" >&2
    echo "configure failed"
    return
  fi
  "$ctest" --test-dir "$dir" -N | sed -n 's/^Total Tests: //p'
}
cached() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }
check() {
  if [[ $2 == "$3" ]]; then echo "ok: $1"; else
    echo "FAIL: $1 (got '$2', expected '$3')"
    failed=1
  fi
}

count=$(tests_after "$work/default")
check "by default the tree has tests" "$((count > 0))" 1
check "... and BUILD_TESTING is on" "$(cached "$work/default" BUILD_TESTING)" ON
check "-DBUILD_TESTING=OFF leaves them out" "$(tests_after "$work/off" -DBUILD_TESTING=OFF)" 0
check "-DMORIX_TESTS=OFF leaves them out" "$(tests_after "$work/alias" -DMORIX_TESTS=OFF)" 0
check "... as BUILD_TESTING=OFF" "$(cached "$work/alias" BUILD_TESTING)" OFF
check "... and is not kept" "$(cached "$work/alias" MORIX_TESTS)" ""
count=$(tests_after "$work/alias" -DBUILD_TESTING=ON)
check "the same tree configured again with -DBUILD_TESTING=ON has tests" "$((count > 0))" 1
exit "$failed"
