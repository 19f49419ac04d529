#!/usr/bin/env bash
# The installed tree, checked where a user or another program meets it. One step per call:
#
#   installed_tree.sh install | remove                    the fixture: install the build, remove it
#   installed_tree.sh layout | libraries | platform_parts | headers | example_pkgconfig |
#                     example_cmake | programs | version | viewer_help | completion | desktop
#                                                                                     the checks
#
# install puts the build into the scratch folder $TMPDIR/$MORIX_SCRATCH_NAME (/tmp when TMPDIR is
# unset or empty), under prefix/, with cmake --install --prefix; every check reads that tree and
# works in a folder of its own beside it; remove takes the scratch folder away. The
# environment comes from tests/install/CMakeLists.txt. A check goes on after a failure, so that one
# run shows everything that is wrong; exit 77 means skipped.
set -uo pipefail

scratch=${TMPDIR:-/tmp}/$MORIX_SCRATCH_NAME
prefix=$scratch/prefix
bin=$prefix/$MORIX_BINDIR
lib=$prefix/$MORIX_LIBDIR
private_lib=$prefix/$MORIX_PRIVATE_LIBDIR
platform_parts=("$private_lib/libmorixplat.so" "$private_lib/libmorixplat_term.so")
[[ $MORIX_HAVE_X11 == ON ]] && platform_parts+=("$private_lib/libmorixplat_x11.so")
example=$MORIX_SOURCE_DIR/docs/example
failed=0

# shellcheck source=tests/install/common.sh
source "$(dirname "$0")/common.sh"

# --- The steps ------------------------------------------------------------------------------------

step_install() {
  rm -rf "$scratch"
  mkdir -m 700 "$scratch" || exit 1
  if ! quietly "$scratch/install.log" "$CMAKE_COMMAND" --install "$MORIX_BUILD_DIR" --prefix "$prefix"
  then
    fail "cmake --install $MORIX_BUILD_DIR --prefix $prefix"
    return
  fi
  pass "installed into $prefix"
}

step_remove() {
  rm -rf "$scratch"
  expect "the installed tree is removed" test ! -e "$scratch"
}

step_layout() {
  local name page pages

  expect "morix and morixfv in $MORIX_BINDIR" test -x "$bin/morix" -a -x "$bin/morixfv"
  for name in morixdb morixwh; do
    expect "lib$name.so.$MORIX_VERSION in $MORIX_LIBDIR" test -f "$lib/lib$name.so.$MORIX_VERSION"
    expect "lib$name.so.$MORIX_VERSION_MAJOR names it" \
      test "$(readlink "$lib/lib$name.so.$MORIX_VERSION_MAJOR")" = "lib$name.so.$MORIX_VERSION"
    expect "lib$name.so, for the linker, names lib$name.so.$MORIX_VERSION_MAJOR" \
      test "$(readlink "$lib/lib$name.so")" = "lib$name.so.$MORIX_VERSION_MAJOR"
  done
  expect "the platform library in $MORIX_PRIVATE_LIBDIR" test -f "$private_lib/libmorixplat.so"
  expect "its terminal backend beside it" test -f "$private_lib/libmorixplat_term.so"
  if [[ $MORIX_HAVE_X11 == ON ]]; then
    expect "its X11 desktop beside it" test -f "$private_lib/libmorixplat_x11.so"
  else
    expect "no X11 desktop in a build without it" test ! -e "$private_lib/libmorixplat_x11.so"
  fi
  expect "no platform library on the linker's path" \
    test -z "$(find "$lib" -maxdepth 1 -name 'libmorixplat*')"

  expect "only morix/ in $MORIX_INCLUDEDIR" test "$(ls "$prefix/$MORIX_INCLUDEDIR")" = morix
  expect "the public headers in $MORIX_INCLUDEDIR/morix, and no other" \
    diff <(cd "$MORIX_SOURCE_DIR/include/morix" && ls -- *.h) <(ls "$prefix/$MORIX_INCLUDEDIR/morix")
  for name in "$MORIX_SOURCE_DIR"/include/morix/*.h; do
    cmp -s "$name" "$prefix/$MORIX_INCLUDEDIR/morix/$(basename "$name")" ||
      fail "the installed $(basename "$name") is the source's"
  done

  expect "the help file in $MORIX_DATADIR/morix" \
    cmp "$MORIX_SOURCE_DIR/viewer/resources/morixfv.hlp" "$prefix/$MORIX_DATADIR/morix/morixfv.hlp"
  expect "no help file beside the installed viewer" test ! -e "$bin/morixfv.hlp"

  shopt -s nullglob
  pages=("$MORIX_SOURCE_DIR"/docs/man/*.1)
  shopt -u nullglob
  ((${#pages[@]})) || echo "note: docs/man holds no man pages yet"
  for page in "${pages[@]}"; do
    name=$(basename "$page")
    expect "man page $name in $MORIX_MANDIR/man1, compressed" \
      cmp "$page" <(gzip -dc "$prefix/$MORIX_MANDIR/man1/$name.gz")
    expect "... without its name and time" \
      test "$(od -An -tx1 -j3 -N5 "$prefix/$MORIX_MANDIR/man1/$name.gz" | tr -d ' ')" = 0000000000
    expect "$name is the manual of Morix $MORIX_VERSION" \
      matches "$(sed -n '/^\.TH/p' "$page")" "\"Morix $MORIX_VERSION\""
  done
  expect "no uncompressed man page" test -z "$(find "$prefix/$MORIX_MANDIR" -name '*.1')"

  expect "morixdb.pc in $MORIX_LIBDIR/pkgconfig" test -f "$lib/pkgconfig/morixdb.pc"
  expect "morixwh.pc in $MORIX_LIBDIR/pkgconfig" test -f "$lib/pkgconfig/morixwh.pc"
  for name in MorixConfig MorixConfigVersion MorixTargets; do
    expect "$name.cmake in $MORIX_LIBDIR/cmake/Morix" test -f "$lib/cmake/Morix/$name.cmake"
  done
  # The interfaces for other programs name neither the private library nor the trees it was built
  # from, so the installed tree can move.
  expect "the package files do not name the platform library" \
    not grep -rl morixplat "$lib/pkgconfig" "$lib/cmake"
  expect "the package files do not name the build or source tree" \
    not grep -rlF -e "$MORIX_BUILD_DIR" -e "$MORIX_SOURCE_DIR" "$lib/pkgconfig" "$lib/cmake"
}

step_libraries() {
  local major=$MORIX_VERSION_MAJOR name file programs=("$bin/morix" "$bin/morixfv")

  expect "libmorixdb's soname is libmorixdb.so.$major" \
    test "$(dynamic_entry "$lib/libmorixdb.so" SONAME)" = "libmorixdb.so.$major"
  expect "libmorixwh's soname is libmorixwh.so.$major" \
    test "$(dynamic_entry "$lib/libmorixwh.so" SONAME)" = "libmorixwh.so.$major"

  for file in "${programs[@]}" "$lib/libmorixdb.so.$major" "${platform_parts[@]}"; do
    expect "$(basename "$file") searches only from its own folder" origin_only "$file"
  done
  for file in "${programs[@]}"; do
    name=$(basename "$file")
    expect "$name links libmorixdb.so.$major" needs "$file" "libmorixdb.so.$major"
    expect "$name takes libmorixdb from $MORIX_LIBDIR" resolves "$file" "libmorixdb.so.$major" "$lib"
    expect "$name takes the platform library from $MORIX_PRIVATE_LIBDIR" \
      resolves "$file" libmorixplat.so "$private_lib"
  done
  expect "morix takes libmorixwh from $MORIX_LIBDIR" resolves "$bin/morix" "libmorixwh.so.$major" "$lib"
  expect "libmorixdb takes the platform library from $MORIX_PRIVATE_LIBDIR" \
    resolves "$lib/libmorixdb.so.$major" libmorixplat.so "$private_lib"
  file=$lib/libmorixwh.so.$major
  expect "libmorixwh searches only from its own folder" origin_only "$file"
  expect "libmorixwh takes the platform library from $MORIX_PRIVATE_LIBDIR" \
    resolves "$file" libmorixplat.so "$private_lib"
  expect "libmorixwh takes libmorixdb from beside it" resolves "$file" "libmorixdb.so.$major" "$lib"

  # Every name of the platform's libraries carries its private version node, and the programs ask
  # for their platform names by it.
  local names others
  for file in "${platform_parts[@]}"; do
    name=$(basename "$file")
    names=$(nm -D --defined-only "$file")
    others=$(awk '$2 != "A" && $3 !~ /@@MORIXPLAT_PRIVATE$/ { print $3 }' <<<"$names")
    expect "$name's names are in MORIXPLAT_PRIVATE" contains "$names" "@@MORIXPLAT_PRIVATE"
    expect "... every one of them" test -z "$others"
    [[ -z $others ]] || head -n 20 <<<"$others"
  done
  expect "morix asks for its platform names in MORIXPLAT_PRIVATE" \
    matches "$(nm -D --undefined-only "$bin/morix")" "@MORIXPLAT_PRIVATE"

  # The build tree's programs and libraries too: the dynamic linker takes an empty entry of a
  # RUNPATH for the current folder, where anyone may have put a library.
  local built=("$MORIX_BUILD_DIR"/bin/morix "$MORIX_BUILD_DIR"/bin/morixfv)
  built+=("$MORIX_BUILD_DIR/$MORIX_LIBDIR"/libmorix*.so "$MORIX_BUILD_DIR/$MORIX_PRIVATE_LIBDIR"/*.so)
  for file in "${built[@]}"; do
    expect "the build tree's $(basename "$file") has no empty RUNPATH entry" \
      no_empty_entry "$(dynamic_entry "$file" RUNPATH)"
  done
}

no_empty_entry() {
  [[ -z $1 || ":$1:" != *::* ]]
}

# The platform's parts that link other libraries are loaded only by the programs that use them:
# morixfv links the terminal backend, morix loads the X11 desktop when a command asks for the
# display, and anything else (the example, morix --version) maps neither.
step_platform_parts() {
  local output status copy=$work/copy
  expect "morix maps no X or terminal library when it starts" loads_none_of "$bin/morix"
  expect "libmorixdb maps none" loads_none_of "$lib/libmorixdb.so.$MORIX_VERSION_MAJOR"
  expect "libmorixwh maps none" loads_none_of "$lib/libmorixwh.so.$MORIX_VERSION_MAJOR"
  expect "morixfv links the terminal backend" needs "$bin/morixfv" libmorixplat_term.so
  expect "... from $MORIX_PRIVATE_LIBDIR" resolves "$bin/morixfv" libmorixplat_term.so "$private_lib"
  expect "... which links ncurses" needs "$private_lib/libmorixplat_term.so" libncursesw.so.6
  expect "morixfv maps no X library" not needs "$bin/morixfv" libX11.so.6
  [[ $MORIX_HAVE_X11 == ON ]] || return 0

  expect "the X11 desktop links the X client library" \
    needs "$private_lib/libmorixplat_x11.so" libX11.so.6
  # The installed morix finds the desktop beside its platform library: an X display that is not
  # there is named by the desktop itself.
  quietly "$work/new.log" env -u LD_LIBRARY_PATH "$bin/morix" new "$work/macros.mxm"
  output=$(env -u LD_LIBRARY_PATH "$bin/morix" record "$work/macros.mxm" Macro --desktop x11 \
    --display :9999 2>&1)
  status=$?
  expect "morix loads the installed X11 desktop" contains "$output" 'cannot open X display ":9999"'
  expect "... and fails with 1" test "$status" -eq 1
  # A tree without it: the commands that need no display still work; one that needs it says why
  # it cannot have it.
  cp -a "$prefix" "$copy" && rm "$copy/$MORIX_PRIVATE_LIBDIR/libmorixplat_x11.so"
  output=$(env -u LD_LIBRARY_PATH "$copy/$MORIX_BINDIR/morix" --version 2>&1)
  expect "without the X11 desktop morix --version works" contains "$output" "morix $MORIX_VERSION"
  output=$(env -u LD_LIBRARY_PATH "$copy/$MORIX_BINDIR/morix" record "$work/macros.mxm" Macro \
    --desktop x11 --display :9999 2>&1)
  status=$?
  expect "... and record --desktop x11 says it cannot load it" \
    contains "$output" "morix record: cannot load the X11 desktop: $copy/$MORIX_PRIVATE_LIBDIR/libmorixplat_x11.so"
  expect "... and fails with 1" test "$status" -eq 1
  output=$(env -u LD_LIBRARY_PATH DISPLAY=:9999 "$copy/$MORIX_BINDIR/morix" record \
    "$work/macros.mxm" Headless --text "Hello" 2>&1)
  status=$?
  expect "... and with a DISPLAY it records on the headless desktop" test "$status" -eq 0
  [[ $status -eq 0 ]] || echo "$output"
}

step_headers() {
  local header name std tu=$work/header_check
  # Each header alone, twice (its guard), and a declaration, as an ISO C program does not stop at
  # macros.
  for header in "$prefix/$MORIX_INCLUDEDIR"/morix/*.h; do
    name=morix/$(basename "$header")
    printf '#include <%s>\n#include <%s>\ntypedef int header_check;\n' "$name" "$name" >"$tu"
    for std in c99 c11; do
      expect "$name compiles as $std" $CC -std=$std -Wall -Wextra -Wpedantic -Werror \
        -I"$prefix/$MORIX_INCLUDEDIR" -x c -c "$tu" -o /dev/null
    done
    for std in c++11 c++14 c++17 c++20; do
      expect "$name compiles as $std" $CXX -std=$std -Wall -Wextra -Wpedantic -Werror \
        -I"$prefix/$MORIX_INCLUDEDIR" -x c++ -c "$tu" -o /dev/null
    done
  done
}

step_example_pkgconfig() {
  command -v pkg-config >/dev/null || skip "pkg-config is not installed"
  export PKG_CONFIG_PATH=$lib/pkgconfig
  local libs
  libs=$(pkg-config --libs morixdb)
  expect "pkg-config gives morixdb $MORIX_VERSION" \
    test "$(pkg-config --modversion morixdb)" = "$MORIX_VERSION"
  expect "pkg-config links morixdb" contains "$libs" -lmorixdb
  expect "... and nothing of the platform" lacks "$libs" morixplat
  libs=$(pkg-config --libs morixwh)
  expect "pkg-config links morixwh" contains "$libs" -lmorixwh
  expect "... with the morixdb it requires" contains "$libs" -lmorixdb
  expect "... and nothing of the platform" lacks "$libs" morixplat

  # As the example's comment says, plus the search path a prefix off the system's needs.
  # shellcheck disable=SC2046,SC2086
  if ! quietly "$work/cc.log" $CC -std=c99 -Wall -Wextra -Wpedantic -Werror $MORIX_SANITIZE_FLAGS \
    "$example/list_macros.c" $(pkg-config --cflags --libs morixdb) \
    -Wl,-rpath,"$(pkg-config --variable=libdir morixdb)" -o "$work/list_macros"; then
    fail "the example builds with pkg-config"
    return
  fi
  pass "the example builds with pkg-config"
  check_example "$work/list_macros" pkg-config
}

step_example_cmake() {
  # shellcheck disable=SC2086
  if ! quietly "$work/configure.log" "$CMAKE_COMMAND" -S "$example" -B "$work/build" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$CC" \
    -DCMAKE_C_FLAGS="-Wall -Wextra -Wpedantic -Werror $MORIX_SANITIZE_FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$MORIX_SANITIZE_FLAGS" ||
    ! quietly "$work/build.log" "$CMAKE_COMMAND" --build "$work/build"; then
    fail "the example builds with find_package(Morix)"
  else
    pass "the example builds with find_package(Morix)"
    check_example "$work/build/list_macros" find_package
  fi

  # Which versions find_package(Morix <version>) accepts: the installed one's major, up to it.
  local major=$MORIX_VERSION_MAJOR minor case asked accepted found
  minor=$(cut -d. -f2 <<<"$MORIX_VERSION")
  cat >"$work/version.cmake" <<EOF
string(REPLACE "." ";" parts "\${PACKAGE_FIND_VERSION}")
list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
include("$lib/cmake/Morix/MorixConfigVersion.cmake")
message("\${PACKAGE_VERSION_COMPATIBLE}")
EOF
  for case in "$major.0:TRUE" "$MORIX_VERSION:TRUE" "$major.$((minor + 1)):FALSE" \
    "$((major + 1)).0:FALSE" "$((major - 1)).0:FALSE"; do
    asked=${case%:*}
    accepted=${case#*:}
    found=$("$CMAKE_COMMAND" -DPACKAGE_FIND_VERSION="$asked" -P "$work/version.cmake" 2>&1)
    expect "find_package(Morix $asked) accepts $MORIX_VERSION: $accepted" test "$found" = "$accepted"
  done
}

step_programs() {
  local name output
  for name in morix morixfv; do
    output=$(env -u LD_LIBRARY_PATH "$bin/$name" --help 2>&1)
    expect "the installed $name runs with no LD_LIBRARY_PATH" contains "$output" "usage: $name"
  done
  expect "the installed morix makes a file and records a macro" make_macro_file "$work/macros.mxm"
  output=$(env -u LD_LIBRARY_PATH "$bin/morix" ls "$work/macros.mxm" 2>&1)
  expect "the installed morix lists it" contains "$output" "Greeting"
  expect "the installed morix runs its demo" \
    quietly "$work/demo.log" env -u LD_LIBRARY_PATH TMPDIR="$work" "$bin/morix" demo --no-view
}

step_version() {
  local name output
  for name in morix morixfv; do
    output=$(env -u LD_LIBRARY_PATH "$bin/$name" --version 2>&1)
    expect "$name --version says $MORIX_VERSION" contains "$output" "$MORIX_VERSION"
  done
}

# viewer_help_shows <viewer> <profile> <file> <text>: the viewer, started in a terminal of its own
# on the file with that profile, shows the text in the help that F1 opens.
viewer_help_sessions=0
viewer_help_shows() {
  # A server of its own each time: a new server on the socket of one still exiting can fail.
  viewer_help_sessions=$((viewer_help_sessions + 1))
  local tmux=(tmux -S "$work/tmux-$viewer_help_sessions" -f /dev/null) screen="" i
  "${tmux[@]}" new-session -d -x 100 -y 30 \
    "env TERM=xterm-256color MORIX_INSTANCE=private MORIX_PROFILE='$2' '$1' '$3'; sleep 30"
  for ((i = 0; i < 300; ++i)); do
    screen=$("${tmux[@]}" capture-pane -p 2>/dev/null)
    [[ $screen == *"Morix - File View"* ]] && break
    sleep 0.05
  done
  "${tmux[@]}" send-keys F1
  for ((i = 0; i < 300; ++i)); do
    screen=$("${tmux[@]}" capture-pane -p 2>/dev/null)
    [[ $screen == *"$4"* ]] && break
    sleep 0.05
  done
  "${tmux[@]}" kill-server 2>/dev/null
  contains "$screen" "$4"
}

step_viewer_help() {
  command -v tmux >/dev/null || skip "tmux is not installed"
  make_macro_file "$work/macros.mxm" || {
    fail "the installed morix makes a file for the viewer"
    return
  }
  : >"$work/empty.ini"
  local custom=$work/custom.hlp profile=$work/profile.ini copy=$work/copy
  printf '#7418\r\nHelp that the profile names\r\n#\r\n' >"$custom"
  printf '[Morix]\nHelpFile=%s\n' "$custom" >"$profile"

  # The installed viewer has no help file beside it: it finds the one in the data folder.
  expect "the installed viewer shows the help of $MORIX_DATADIR/morix" \
    viewer_help_shows "$bin/morixfv" "$work/empty.ini" "$work/macros.mxm" "The File View window"
  expect "the profile's HelpFile wins over the installed help" \
    viewer_help_shows "$bin/morixfv" "$profile" "$work/macros.mxm" "Help that the profile names"

  # A copy of the tree elsewhere (it still runs: its search paths are relative), without the data
  # folder's help file and with one beside the program, as a build tree has it.
  cp -a "$prefix" "$copy" && rm "$copy/$MORIX_DATADIR/morix/morixfv.hlp" &&
    printf '#7418\r\nHelp beside the program\r\n#\r\n' >"$copy/$MORIX_BINDIR/morixfv.hlp"
  expect "without the data folder's help file the viewer takes the one beside it" \
    viewer_help_shows "$copy/$MORIX_BINDIR/morixfv" "$work/empty.ini" "$work/macros.mxm" \
    "Help beside the program"
}

# The desktop's launchers, their icon and the systemd user unit, where the desktop and systemd look
# for them; each entry valid by desktop-file-validate, the unit by systemd-analyze.
step_desktop() {
  local applications=$prefix/$MORIX_DATADIR/applications name entry output
  local icon=$prefix/$MORIX_DATADIR/icons/hicolor/scalable/apps/morix.svg
  local unit=$prefix/$MORIX_SYSTEMD_USER_UNIT_DIR/morix.service
  for name in morix morixfv; do
    expect "$name.desktop in $MORIX_DATADIR/applications" \
      cmp "$MORIX_SOURCE_DIR/packaging/desktop/$name.desktop" "$applications/$name.desktop"
  done
  expect "the Morix launcher runs morix run with its window" \
    grep -qx 'Exec=morix run --window' "$applications/morix.desktop"
  expect "the viewer's launcher runs morixfv" grep -qx 'Exec=morixfv' "$applications/morixfv.desktop"
  expect "Morix runs outside a terminal" grep -qx 'Terminal=false' "$applications/morix.desktop"
  expect "the viewer opens its own window (started from no terminal)" \
    grep -qx 'Terminal=false' "$applications/morixfv.desktop"
  for entry in "$applications"/*.desktop; do
    expect "$(basename "$entry") shows the icon morix" grep -qx 'Icon=morix' "$entry"
  done
  expect "the icon in $MORIX_DATADIR/icons/hicolor/scalable/apps" \
    cmp "$MORIX_SOURCE_DIR/packaging/desktop/morix.svg" "$icon"
  expect "... an SVG drawing" python3 -c '
import sys, xml.etree.ElementTree as t
root = t.parse(sys.argv[1]).getroot()
sys.exit(0 if root.tag == "{http://www.w3.org/2000/svg}svg" and root.get("viewBox") else 1)' "$icon"
  expect "morix.service in $MORIX_SYSTEMD_USER_UNIT_DIR" \
    cmp "$MORIX_SOURCE_DIR/packaging/systemd/morix.service" "$unit"
  expect "... which runs morix run on the display" grep -qx 'ExecStart=morix run --desktop x11' "$unit"

  # The autostart entry that the installed morix writes runs it by its full path.
  output=$(env -u LD_LIBRARY_PATH XDG_CONFIG_HOME="$work/config" "$bin/morix" autostart on 2>&1)
  expect "the installed morix writes the person's autostart entry" \
    contains "$output" "autostart is on: $work/config/autostart/morix.desktop"
  expect "... which runs it by its full path" \
    grep -qx "Exec=$(realpath "$bin/morix") run" "$work/config/autostart/morix.desktop"
  output=$(env -u LD_LIBRARY_PATH HOME="$work/home" XDG_DATA_HOME= "$bin/morix" path 2>&1)
  expect "the installed morix names the default macro file" \
    test "$output" = "$work/home/.local/share/morix/macros.mxm"

  # systemd checks the unit with the installed program in its command, which the unit names by the
  # name that systemd finds in its own folders.
  if command -v systemd-analyze >/dev/null; then
    sed "s|^ExecStart=morix |ExecStart=$bin/morix |" "$unit" >"$work/morix.service"
    local status
    output=$(systemd-analyze verify --man=no "$work/morix.service" 2>&1)
    status=$?
    expect "morix.service is valid (systemd-analyze verify)" test "$status" -eq 0 -a -z "$output"
    [[ -z $output ]] || echo "$output"
  fi
  if ! command -v desktop-file-validate >/dev/null; then
    ((failed)) || skip "desktop-file-validate is not installed (scripts/install-packages)"
    return
  fi
  for entry in "$applications"/*.desktop "$work/config/autostart/morix.desktop"; do
    expect "$(basename "$(dirname "$entry")")/$(basename "$entry") is valid (desktop-file-validate)" \
      quietly "$work/validate.log" desktop-file-validate "$entry"
  done
}

# --- Main -----------------------------------------------------------------------------------------

# The shell completions where bash-completion and zsh look for them, completing the names of the
# macros of a file with the installed morix.
step_completion() {
  local bash_file=$prefix/$MORIX_DATADIR/bash-completion/completions/morix
  local zsh_file=$prefix/$MORIX_ZSH_COMPLETION_DIR/_morix output
  expect "the bash completion in $MORIX_DATADIR/bash-completion/completions/morix" \
    cmp "$MORIX_SOURCE_DIR/controller/completion/morix.bash" "$bash_file"
  expect "the zsh completion in $MORIX_ZSH_COMPLETION_DIR/_morix" \
    cmp "$MORIX_SOURCE_DIR/controller/completion/_morix" "$zsh_file"
  if ! make_macro_file "$work/macros.mxm"; then
    fail "the installed morix makes a macro file for the completion"
    return
  fi
  output=$(cd "$work" && env -u LD_LIBRARY_PATH PATH="$bin:$PATH" bash -c '
    source "$1"
    COMP_WORDS=(morix play macros.mxm ""); COMP_CWORD=3; _morix
    printf "%s\n" "${COMPREPLY[@]}"' bash "$bash_file" 2>&1)
  expect "bash completes the macro names of a file with the installed morix" \
    contains "$output" "Greeting"
}

step=${1:?usage: installed_tree.sh STEP}
for dir in "$MORIX_BINDIR" "$MORIX_LIBDIR" "$MORIX_INCLUDEDIR" "$MORIX_DATADIR" "$MORIX_MANDIR" \
  "$MORIX_SYSTEMD_USER_UNIT_DIR"; do
  [[ $dir == /* ]] && skip "the install folder $dir is absolute: --prefix would not move it"
done
case $step in
  install | remove) ;;
  layout | libraries | platform_parts | headers | example_pkgconfig | example_cmake | programs | \
    version | viewer_help | completion | desktop)
    [[ -d $prefix ]] || {
      echo "no installed tree in $prefix: the test installed_tree_setup makes it"
      exit 1
    }
    use_workdir
    ;;
  *)
    echo "unknown step: $step"
    exit 2
    ;;
esac
"step_$step"
exit "$failed"
