# What the checks of an installation share (installed_tree.sh, packages.sh): reporting, ELF files,
# macro files and the example. The script that sources it sets scratch (its scratch folder), bin
# and lib (the programs' and the libraries' folders of the tree it checks) and failed=0; use_workdir
# gives a check its folder, work.

pass() { echo "ok: $*"; }
fail() {
  echo "FAIL: $*"
  failed=1
}
skip() {
  echo "SKIP: $*"
  exit 77
}
# expect <what> <command>...: the command succeeds.
expect() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
not() { ! "$@"; }
# contains <text> <part>, lacks <text> <part>, matches <text> <regex>: about the text, which they show
# when it is not so.
contains() {
  [[ $1 == *"$2"* ]] && return 0
  printf 'expected "%s" in:\n%s\n' "$2" "$1"
  return 1
}
lacks() {
  [[ $1 != *"$2"* ]] && return 0
  printf 'did not expect "%s" in:\n%s\n' "$2" "$1"
  return 1
}
matches() {
  [[ $1 =~ $2 ]] && return 0
  printf 'expected /%s/ to match:\n%s\n' "$2" "$1"
  return 1
}
# quietly <log> <command>...: runs the command with its output in the log, shown when it fails.
quietly() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 && return 0
  cat "$log"
  return 1
}

# A folder for this check alone, removed when it ends.
use_workdir() {
  work=$(mktemp -d "$scratch/work.XXXXXX") || exit 1
  trap 'rm -rf "$work"' EXIT
}

# --- ELF files ------------------------------------------------------------------------------------

dynamic_entry() { readelf -d "$1" | sed -n "s/.*($2).*\[\(.*\)\]/\1/p"; }

# origin_only <elf>: its search path leads only from its own folder ($ORIGIN), never to an absolute
# folder such as the build tree's.
origin_only() {
  local entry
  for entry in $(dynamic_entry "$1" RPATH | tr : ' ') $(dynamic_entry "$1" RUNPATH | tr : ' '); do
    if [[ $entry != '$ORIGIN'* ]]; then
      echo "$1 searches $entry"
      return 1
    fi
  done
}

# resolves <elf> <library> <folder>: with no LD_LIBRARY_PATH the dynamic linker takes the library
# for the file from that folder of the installed tree.
resolves() {
  local found
  found=$(env -u LD_LIBRARY_PATH ldd "$1" | awk -v name="$2" '$1 == name { print $3 }')
  if [[ -z $found || $(dirname "$(realpath "$found")") != "$(realpath "$3")" ]]; then
    echo "$(basename "$1") loads $2 from '${found:-nowhere}', not from $3"
    return 1
  fi
}

needs() { dynamic_entry "$1" NEEDED | grep -x "$2" >/dev/null; }

# loads_none_of <elf>: the dynamic linker maps neither an X client library nor ncurses for
# it (terminfo included).
x11_or_terminal='^(libX[a-zA-Z]*|libxcb[a-z-]*|libncurses[a-z]*|libtinfo)\.so'
loads_none_of() {
  local found
  found=$(env -u LD_LIBRARY_PATH ldd "$1" | awk '{ print $1 }' | grep -E "$x11_or_terminal")
  [[ -z $found ]] && return 0
  printf '%s loads %s\n' "$(basename "$1")" "$(tr '\n' ' ' <<<"$found")"
  return 1
}

# --- Macro files and the example ------------------------------------------------------------------

# The entries of a new macro file: the default hotkeys, in the order the file is made with.
default_entries=(
  "0 HOTKEY Universal {CtrlShift-I} Ignore next hot/macro key"
  "1 HOTKEY Universal {CtrlShift-C} Popup macro control box"
  "2 HOTKEY Universal {CtrlShift-D} Discard current recording"
  "3 HOTKEY Universal {CtrlShift-B} Popup playback options box"
  "4 HOTKEY Universal {CtrlShift-W} Popup Morix window"
  "5 HOTKEY Universal {CtrlShift-M} Popup macro list"
  "6 HOTKEY Universal {CtrlShift-E} Popup recording options box"
  "7 HOTKEY Universal {CtrlShift-R} Start/stop recording"
  "8 HOTKEY Universal {CtrlShift-S} Suspend/resume recording"
  "9 HOTKEY Universal {CtrlShift-L} Turn status letter display on/off"
)

# make_macro_file <file>: a new file from the installed morix, with one macro recorded after its
# hotkeys on the headless desktop: "Greeting" under F9.
make_macro_file() {
  quietly "$work/new.log" env -u LD_LIBRARY_PATH "$bin/morix" new "$1" &&
    quietly "$work/record.log" env -u LD_LIBRARY_PATH "$bin/morix" record "$1" Greeting \
      --desktop headless --key F9 --text "Hello"
}

# lists_entries <output>: the example's listing is the default entries, then the recorded macro (in
# whatever application the headless desktop names).
lists_entries() {
  local rows
  rows=$(sed 's/^ *//; s/  */ /g' <<<"$1")
  if ! diff <(printf '%s\n' "${default_entries[@]}") <(head -n 10 <<<"$rows"); then
    echo "(<: the default entries, >: the example's listing)"
    return 1
  fi
  if ! [[ $(tail -n +11 <<<"$rows") =~ ^10\ MACRO\ [^\ ]+\ \{F9\}\ Greeting$ ]]; then
    printf 'no macro "Greeting" under F9 after the hotkeys in:\n%s\n' "$1"
    return 1
  fi
}

# check_example <program> <how>: the example, however it was built, links MORIXDB by its soname and
# not the platform library, lists a file that the installed morix made, and reports what fails.
check_example() {
  local program=$1 how=$2 output status
  expect "the example ($how) links libmorixdb.so.$MORIX_VERSION_MAJOR" \
    needs "$program" "libmorixdb.so.$MORIX_VERSION_MAJOR"
  expect "the example ($how) does not link the platform library" \
    not needs "$program" libmorixplat.so
  expect "the example ($how) takes libmorixdb from the installed tree" \
    resolves "$program" "libmorixdb.so.$MORIX_VERSION_MAJOR" "$lib"
  expect "the example ($how) maps no X or terminal library" loads_none_of "$program"

  if ! make_macro_file "$work/macros.mxm"; then
    fail "the installed morix makes a macro file with a macro for the example ($how)"
    return
  fi
  output=$(env -u LD_LIBRARY_PATH "$program" "$work/macros.mxm" 2>&1)
  status=$?
  expect "the example ($how) ends with 0 on the file" test "$status" -eq 0
  expect "the example ($how) lists the file's entries" lists_entries "$output"

  output=$(env -u LD_LIBRARY_PATH "$program" "$work/missing.mxm" 2>&1)
  status=$?
  expect "the example ($how) refuses a missing file" test "$status" -eq 1
  expect "... and makes none" test ! -e "$work/missing.mxm"

  printf 'not a macro file\n' >"$work/text.mxm"
  output=$(env -u LD_LIBRARY_PATH "$program" "$work/text.mxm" 2>&1)
  status=$?
  expect "the example ($how) fails on a file that is not a macro file" test "$status" -eq 1
  expect "... with the library's numbered report" \
    matches "$output" "cannot open the macro file.*[0-9]{4} [A-Z]"
}
