#!/usr/bin/env bash
# check_includes.sh on small trees of its own: each case is one file with one include (on line 2),
# and the check must pass or fail on it, a failure naming file:line.
# Usage: self_test.sh <check_includes.sh>
set -euo pipefail

check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

CASES=$(cat <<'END'
# file                    | include                              | expect | other files of the tree
db/dialogs/box.cpp        | #include "platform/window/api.h"     | pass   |
db/dialogs/box.cpp        | #include "platform/window/dialog.h"  | fail   |
db/keys.cpp               | #include "platform/window/api.h"     | fail   |
db/keys.cpp               | #include "../platform/window/api.h"  | fail   | platform/window/api.h
db/state.h                | #include <morix/records.h>           | pass   | include/morix/records.h
db/state.h                | #include "platform/memory.h"         | pass   |
platform/file.cpp         | #include "platform/window/api.h"     | fail   |
platform/file.cpp         | #include <fcntl.h>                   | pass   |
platform/window/queue.cpp | #include "db/state.h"                | fail   |
platform/input/route.h    | #include "platform/window/ui.h"      | fail   |
platform/window/queue.cpp | #include "platform/input/route.h"    | pass   |
platform/terminal/tty.cpp  | #include "platform/window/internal.h" | fail  |
platform/terminal/tty.cpp  | #include "platform/window/backend.h" | pass   |
include/morix/records.h   | #include "platform/types.h"          | fail   |
include/morix/records.h   | #include <morix/mxtypes.h>           | pass   | include/morix/mxtypes.h
hooks/player.cpp          | #include "db/state.h"                | fail   |
hooks/player.cpp          | #include <db/state.h>                | fail   | db/state.h
hooks/player.cpp          | #include "state.h"                   | pass   | hooks/state.h
viewer/app.cpp            | #include "hooks/state.h"             | fail   |
controller/listing.cpp    | #include "viewer/event_text.h"       | pass   |
controller/listing.cpp    | #include "viewer/grid.h"             | fail   |
controller/main.cpp       | #include "morix_version.h"           | pass   |
tests/db/keys_test.cpp    | #include "platform/window/core.h"    | pass   |
cmake/probe.cpp           | #include <stdio.h>                   | fail   |
END
)

trim() {
  local s=$1
  s=${s#"${s%%[![:space:]]*}"}
  printf '%s' "${s%"${s##*[![:space:]]}"}"
}

failures=0
n=0
while IFS='|' read -r file include expect others; do
  file=$(trim "$file")
  [ -z "$file" ] || [ "${file:0:1}" = "#" ] && continue
  include=$(trim "$include")
  expect=$(trim "$expect")
  n=$((n + 1))
  tree=$scratch/$n
  mkdir -p "$tree/$(dirname "$file")"
  printf '// case %d\n%s\n' "$n" "$include" >"$tree/$file"
  for other in $others; do
    mkdir -p "$tree/$(dirname "$other")"
    : >"$tree/$other"
  done
  if output=$("$check" "$tree" 2>&1); then got=pass; else got=fail; fi
  if [ "$got" != "$expect" ]; then
    echo "$file with '$include': expected $expect, got $got"
    printf '  %s\n' "$output"
    failures=$((failures + 1))
  elif [ "$got" = fail ] && [[ "$file" != cmake/* ]] && ! grep -q "^$file:2: " <<<"$output"; then
    echo "$file with '$include': the failure does not name $file:2"
    printf '  %s\n' "$output"
    failures=$((failures + 1))
  fi
done <<<"$CASES"

[ $failures -eq 0 ]
