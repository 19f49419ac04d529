#!/usr/bin/env bash
# Fails, naming file:line and the rule, when a room of the tree includes a header it may not.
# Usage: check_includes.sh <source-root>
#
# Every C and C++ file of the tree belongs to the first room of the table its path starts with; the
# lines of that room say what it may include. A pattern ending in "/" is a folder and all below it,
# "dir/*" the files directly in dir (platform/* are the platform's base headers), "*" anything, any
# other pattern one file. An include is looked up as the compiler does: "..." beside the file first,
# then in include/ and the source root; <...> in include/ and the source root. One found in neither
# stays as written: a system header when in <...>, a generated one (morix_version.h) when in "...".
# System headers are always allowed.
set -euo pipefail
set -f  # the patterns hold "*"

RULES=$(cat <<'END'
# room          | may include                                     | the rule
include/morix/  | include/morix/                                  | the public headers include only each other and system headers
platform/*      | platform/* include/morix/                       | the platform base includes only the base headers and the public types
platform/input/ | platform/* platform/input/ include/morix/       | the input side knows nothing of the window layer
platform/window/ | platform/* platform/window/ platform/input/ include/morix/ | the window layer takes input from the input side, never the other way
platform/headless/ | platform/* platform/window/backend.h platform/window/headless.h include/morix/ | a backend sees the window layer only through its backend interface
platform/terminal/ | platform/* platform/window/backend.h include/morix/ | the terminal sees the window layer only through its backend interface
platform/x11/   | platform/* platform/x11/ platform/x11_drawing/ platform/input/ platform/window/backend.h include/morix/ | the X11 desktop is a backend and an input seat
platform/x11_drawing/ | platform/* platform/x11_drawing/ platform/window/backend.h include/morix/ | the layer's windows on X11 see the layer only through its backend interface
db/dialogs/     | include/morix/ db/ platform/* platform/window/api.h | the data base reaches the window layer only through platform/window/api.h
db/             | include/morix/ db/ platform/*                   | the data base includes no window-layer header outside db/dialogs/
hooks/          | include/morix/ hooks/ platform/                 | the hooks engine includes no db/ internals, no viewer/ and no controller/
viewer/         | include/morix/ viewer/ platform/ morix_version.h | the viewer includes no db/ internals, no hooks/ and no controller/
controller/     | include/morix/ controller/ platform/ viewer/event_text.h morix_version.h | the controller takes from viewer/ only viewer/event_text.h
tests/          | *                                               | tests may include anything
bench/          | *                                               | benchmarks may include anything
fuzz/           | *                                               | fuzz targets may include anything
docs/example/   | include/morix/                                  | the example is a user's program: the public headers only
END
)

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 <source-root>" >&2
  exit 2
fi
root=$(cd "$1" && pwd)

# words <text>: the text with its runs of blanks made single, and none at either end.
words() {
  local -a w
  read -ra w <<<"$1"
  printf '%s' "${w[*]}"
}

rooms=() allowed=() texts=()
while IFS='|' read -r room may text; do
  room=${room//[[:space:]]/}
  [ -z "$room" ] || [ "${room:0:1}" = "#" ] && continue
  # A room's later lines add to its first.
  for i in "${!rooms[@]}"; do
    if [ "${rooms[$i]}" = "$room" ]; then
      allowed[i]+=" $(words "$may")"
      continue 2
    fi
  done
  rooms+=("$room")
  allowed+=("$(words "$may")")
  texts+=("$(words "$text")")
done <<<"$RULES"

# matches <path> <pattern>
matches() {
  case "$2" in
    "*") return 0 ;;
    */\*) local dir=${2%\*}
      [[ "$1" == "$dir"* && "${1#"$dir"}" != */* ]] ;;
    */) [[ "$1" == "$2"* ]] ;;
    *) [ "$1" = "$2" ] ;;
  esac
}

# The room of a file: the index of its first line in the table, or nothing.
room_of() {
  local i
  for i in "${!rooms[@]}"; do
    if matches "$1" "${rooms[$i]}"; then
      echo "$i"
      return
    fi
  done
}

# resolve <file> <quote> <include>: the include's path from the source root, or as written.
resolve() {
  local dir=. candidate
  [[ "$1" == */* ]] && dir=${1%/*}
  if [ "$2" = '"' ] && [ -f "$root/$dir/$3" ]; then
    candidate="$dir/$3"
    [[ "$candidate" == *..* ]] && candidate=$(realpath -m --relative-to="$root" "$root/$candidate")
    echo "${candidate#./}"
  elif [ -f "$root/include/$3" ]; then
    echo "include/$3"
  else
    echo "$3"
  fi
}

# allowed_in <room index> <include>: true when the room's lines allow it.
allowed_in() {
  local pattern
  for pattern in ${allowed[$1]}; do
    matches "$2" "$pattern" && return 0
  done
  return 1
}

# The tree's own sources: no hidden folders, no build trees inside the source tree.
mapfile -t files < <(cd "$root" && find . -mindepth 1 -type d \
  \( -name '.*' -o -exec test -e '{}/CMakeCache.txt' \; \) -prune \
  -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
if [ ${#files[@]} -eq 0 ]; then
  echo "check_includes: no sources under $root" >&2
  exit 2
fi

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]+)[">]'
failures=0
for file in "${files[@]}"; do
  room=$(room_of "$file")
  if [ -z "$room" ]; then
    echo "$file: no room of the table holds this file"
    failures=$((failures + 1))
    continue
  fi
  [ "${allowed[$room]}" = "*" ] && continue
  while IFS= read -r hit; do
    line=${hit%%:*}
    directive=${hit#*:}
    if [[ "$directive" =~ $include_pattern ]]; then
      quote=${BASH_REMATCH[1]}
      name=${BASH_REMATCH[2]}
    else
      continue
    fi
    path=$(resolve "$file" "$quote" "$name")
    # <...> found neither in include/ nor in the source root: a system header.
    if [ "$quote" = "<" ] && [ "$path" = "$name" ] && [ ! -f "$root/$name" ]; then continue; fi
    if ! allowed_in "$room" "$path"; then
      echo "$file:$line: includes \"$path\": ${texts[$room]}" \
        "(${rooms[$room]} may include ${allowed[$room]})"
      failures=$((failures + 1))
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$root/$file" || true)
done

if [ $failures -ne 0 ]; then
  echo "check_includes: $failures include(s) break the layering (rules in $0)"
  exit 1
fi
