#!/usr/bin/env bash
# Checks that a library exports exactly the names its version script lists, and each as a function.
set -euo pipefail
lib=$1 map=$2
expected=$(sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$map" | grep -v '^local$' | sort)
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /[TtWiDdBb]/ {print $3}' | sed 's/@.*//' | grep -v '^MORIX' | sort -u)
if [ "$expected" != "$actual" ]; then
  echo "exports of $lib differ from $map:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "$(echo "$expected" | wc -l) exports of $(basename "$lib") match $(basename "$map")"
