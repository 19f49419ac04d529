#!/usr/bin/env bash
# Checks that a library exports exactly the names its version script lists, and each as a function;
# given its public header too, that the header declares exactly those names, and says in which
# version each arrived: the header names the first node of the script ("symbol version MORIXDB_1.1")
# for all of its exports but those whose comment begins with "Since X.Y.", which are exactly the
# names of the node of that version.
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
if [ -n "$header" ]; then
  # name version, from the script's nodes ("MORIXDB_1.2 {" ... "} MORIXDB_1.1;") ...
  in_map=$(awk 'match($0, /^[A-Z]+_[0-9.]+ \{/) { node = $1; next }
                node != "" && match($0, /^ *[A-Za-z_][A-Za-z0-9_]*;$/) {
                  name = $0; gsub(/[ ;]/, "", name); if (name != "local") print name, node }' "$map" |
    sed 's/ [A-Z]*_/ /' | sort)
  first=$(sed -n 's/^\([A-Z]*_[0-9.]*\) {.*/\1/p' "$map" | head -n 1)
  if ! grep -q "symbol version $first)" "$header"; then
    echo "$header does not say which exports arrived with $first (\"symbol version $first)\")"
    exit 1
  fi
  # ... and from the comment just above each declaration of the header.
  in_header=$(awk -v first="${first#*_}" '
    /^\/\*/ { comment = $0; next }
    /^ \*/ { comment = comment " " $0; next }
    /^MORIX_API/ {
      name = $0; sub(/\(.*/, "", name); sub(/.*[ *]/, "", name)
      since = first
      if (match(comment, /^\/\* Since [0-9.]+\./)) since = substr(comment, 10, RLENGTH - 10)
      print name, since; comment = ""; next }
    { comment = "" }' "$header" | sort)
  if [ "$in_map" != "$in_header" ]; then
    echo "the versions $header gives its exports differ from the nodes of $map (<: $map, >: header):"
    diff <(echo "$in_map") <(echo "$in_header") || true
    exit 1
  fi
fi
echo "$(echo "$expected" | wc -l) exports of $(basename "$lib") match $(basename "$map")"
