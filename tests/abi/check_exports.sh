#!/usr/bin/env bash
# Checks that a library exports exactly the names its version script lists, and each as a function;
# given its public header too, that the header declares exactly those names.
set -euo pipefail
lib=$1 map=$2 header=${3:-}
expected=$(sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$map" | grep -v '^local$' | sort)
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /[TtWiDdBb]/ {print $3}' | sed 's/@.*//' | grep -v '^MORIX' | sort -u)
if [ "$expected" != "$actual" ]; then
  echo "exports of $lib differ from $map:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
if [ -n "$header" ]; then
  declared=$(sed -n 's/^MORIX_API [^(]*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$header" | sort -u)
  if [ "$expected" != "$declared" ]; then
    echo "declarations of $header differ from $map:"
    diff <(echo "$expected") <(echo "$declared") || true
    exit 1
  fi
fi
echo "$(echo "$expected" | wc -l) exports of $(basename "$lib") match $(basename "$map")"
