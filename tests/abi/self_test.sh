#!/usr/bin/env bash
# check_exports.sh fails on headers that misstate when an export arrived: one that moves an export
# to another version, one that drops a mark, and one that does not name the first node.
# Usage: self_test.sh <check_exports.sh> <library> <version-script> <header>
set -uo pipefail
check=$1 lib=$2 map=$3 header=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/abi-self-test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failed=0

"$check" "$lib" "$map" "$header" >/dev/null || {
  echo "FAIL: the real header does not pass"
  failed=1
}
marked=$(grep -m1 -o '^/\* Since [0-9.]*\.' "$header")
declare -A cases=(
  [a mark dropped]="0,/^\/\* Since [0-9.]*\. /s///"
  [an export marked with a later version]="0,/^\/\* Since [0-9.]*\. /s//\/* Since 9.9. /"
  [the first node not named]="s/symbol version \([A-Z]*\)_[0-9.]*)/symbol version \1_0.0)/"
)
# The comment of the first export, which arrived with the first node, marked with a later version.
first_comment=$(awk '/^\/\*/ { start = NR } /^MORIX_API/ { print start; exit }' "$header")
cases[an unmarked export marked]="${first_comment}s/^\/\* /\/* Since 9.9. /"
for name in "${!cases[@]}"; do
  [[ -z $marked && $name =~ ^(a mark dropped|an export marked with a later version)$ ]] && continue
  sed "${cases[$name]}" "$header" >"$work/header.h"
  if cmp -s "$header" "$work/header.h"; then
    echo "FAIL: the case \"$name\" did not change the header"
    failed=1
  elif "$check" "$lib" "$map" "$work/header.h" >/dev/null; then
    echo "FAIL: $name passes"
    failed=1
  else
    echo "ok: $name fails"
  fi
done
exit "$failed"
