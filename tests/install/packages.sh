#!/usr/bin/env bash
# The Debian packages of the build, checked as a packager and a user of them meet them. One step
# per call:
#
#   packages.sh build | remove                    the fixture: make the packages, remove them
#   packages.sh contents | metadata | docs | tree | lintian     the checks
#
# build runs cpack -G DEB on the build tree into the scratch folder $TMPDIR/$MORIX_SCRATCH_NAME-deb
# and unpacks each package there, on its own (each/NAME/) and all together (root/, a tree as dpkg
# would install it, under another root); remove takes the folder away. contents compares the
# packages with the installed tree of installed_tree.sh (its fixture). The environment comes from
# tests/install/CMakeLists.txt; exit 77 means skipped.
set -uo pipefail

scratch=${TMPDIR:-/tmp}/$MORIX_SCRATCH_NAME-deb
debs=$scratch/debs
installed=${TMPDIR:-/tmp}/$MORIX_SCRATCH_NAME/prefix
root=$scratch/root
bin=$root/usr/$MORIX_BINDIR
lib=$root/usr/$MORIX_LIBDIR
read -r db_package wh_package dev_package programs_package <<<"$MORIX_PACKAGES"
failed=0

# shellcheck source=tests/install/common.sh
source "$(dirname "$0")/common.sh"

# The tools a package is made and looked into with: dpkg-deb, dpkg-shlibdeps (the dependencies on
# Debian's libraries) and file (which cpack tells ELF files by).
needs_package_tools() {
  local tool
  for tool in dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-packages dpkg-dev file)"
  done
}

deb_of() { echo "$debs/${1}_${MORIX_DEB_VERSION}_$(dpkg --print-architecture).deb"; }
field() { dpkg-deb -f "$(deb_of "$1")" "$2"; }
# files_of <package>: its files and links, as paths from its root (usr/...).
files_of() { (cd "$scratch/each/$1" && find . ! -type d | sed 's|^\./||' | sort); }

# --- The steps ------------------------------------------------------------------------------------

step_build() {
  needs_package_tools
  rm -rf "$scratch"
  mkdir -m 700 "$scratch" "$debs" "$root" "$scratch/each" || exit 1
  if ! quietly "$scratch/cpack.log" "$CPACK_COMMAND" -G DEB \
    --config "$MORIX_BUILD_DIR/CPackConfig.cmake" -B "$scratch/cpack"; then
    fail "cpack -G DEB makes the packages"
    return
  fi
  mv "$scratch"/cpack/*.deb "$debs/" && rm -rf "$scratch/cpack"
  local deb name
  for deb in "$debs"/*.deb; do
    name=$(dpkg-deb -f "$deb" Package)
    mkdir "$scratch/each/$name"
    dpkg-deb -x "$deb" "$scratch/each/$name" && dpkg-deb -x "$deb" "$root" ||
      fail "dpkg-deb unpacks $(basename "$deb")"
  done
  pass "cpack made $(ls "$debs" | tr "\n" " ")"
}

step_remove() {
  rm -rf "$scratch"
  expect "the packages are removed" test ! -e "$scratch"
}

step_contents() {
  local name expected=() file
  for name in $MORIX_PACKAGES; do expected+=("$(basename "$(deb_of "$name")")"); done
  expect "the packages are $MORIX_PACKAGES, each of version $MORIX_DEB_VERSION" \
    diff <(printf '%s\n' "${expected[@]}" | sort) <(ls "$debs")

  # What each package holds, as a distribution splits a library.
  local major=$MORIX_VERSION_MAJOR libdir=usr/$MORIX_LIBDIR private=usr/$MORIX_PRIVATE_LIBDIR
  local -A holds=(
    [$db_package]="$libdir/libmorixdb.so.$MORIX_VERSION $libdir/libmorixdb.so.$major
                   $private/libmorixplat.so"
    [$wh_package]="$libdir/libmorixwh.so.$MORIX_VERSION $libdir/libmorixwh.so.$major"
    [$dev_package]="$libdir/libmorixdb.so $libdir/libmorixwh.so $libdir/pkgconfig/morixdb.pc
                    $libdir/pkgconfig/morixwh.pc $libdir/cmake/Morix/MorixConfig.cmake
                    $libdir/cmake/Morix/MorixConfigVersion.cmake $libdir/cmake/Morix/MorixTargets.cmake
                    usr/share/doc/$dev_package/examples/list_macros.c
                    usr/share/doc/$dev_package/examples/CMakeLists.txt"
    [$programs_package]="usr/$MORIX_BINDIR/morix usr/$MORIX_BINDIR/morixfv
                         usr/$MORIX_DATADIR/morix/morixfv.hlp $private/libmorixplat_term.so
                         usr/$MORIX_DATADIR/applications/morix.desktop
                         usr/$MORIX_DATADIR/applications/morixfv.desktop
                         usr/$MORIX_DATADIR/icons/hicolor/scalable/apps/morix.svg
                         usr/$MORIX_SYSTEMD_USER_UNIT_DIR/morix.service"
  )
  for file in "$MORIX_SOURCE_DIR"/include/morix/*.h; do
    holds[$dev_package]+=" usr/$MORIX_INCLUDEDIR/morix/$(basename "$file")"
  done
  for file in "$MORIX_SOURCE_DIR"/docs/man/*.1; do
    holds[$programs_package]+=" usr/$MORIX_MANDIR/man1/$(basename "$file").gz"
  done
  [[ $MORIX_HAVE_X11 == ON ]] && holds[$programs_package]+=" $private/libmorixplat_x11.so"
  for name in $MORIX_PACKAGES; do
    holds[$name]+=" usr/share/doc/$name/copyright usr/share/doc/$name/changelog.Debian.gz"
    holds[$name]+=" usr/share/doc/$name/NEWS.gz"
    for file in ${holds[$name]}; do
      [[ -e $scratch/each/$name/$file || -L $scratch/each/$name/$file ]] ||
        fail "$name holds $file"
    done
    pass "$name holds $(wc -w <<<"${holds[$name]}") files it must"
  done
  expect "the examples are the source's" \
    diff -r "$MORIX_SOURCE_DIR/docs/example" "$scratch/each/$dev_package/usr/share/doc/$dev_package/examples"

  # Together they are the installed tree, each file in one package, plus their share/doc folders;
  # whatever is installed under share/ is with the programs.
  local all
  all=$(for name in $MORIX_PACKAGES; do files_of "$name"; done | sort)
  expect "no file is in two packages" test -z "$(uniq -d <<<"$all")"
  if [[ -d $installed ]]; then
    expect "the packages hold the installed tree, no file more or less" \
      diff <(cd "$installed" && find . ! -type d | sed 's|^\./|usr/|' | sort) \
      <(grep -v '^usr/share/doc/' <<<"$all")
  else
    fail "the installed tree is in $installed (the test installed_tree_setup makes it)"
  fi
  expect "every file under share/ (but share/doc) is in $programs_package" \
    test -z "$(for name in $wh_package $db_package $dev_package; do files_of "$name"; done |
      grep '^usr/share/' | grep -v "^usr/share/doc/")"
  # The same bytes, but for ELF files, which are stripped in the packages.
  local differ=()
  while read -r file; do
    [[ -f $installed/${file#usr/} && ! -L $root/$file ]] || continue
    [[ $(head -c 4 "$root/$file") == $'\x7fELF' ]] && continue
    cmp -s "$root/$file" "$installed/${file#usr/}" || differ+=("$file")
  done <<<"$all"
  expect "the packages' files are the installed ones" test "${#differ[@]}" -eq 0
  ((${#differ[@]})) && printf '  differs: %s\n' "${differ[@]}"
  local unstripped
  unstripped=$(cd "$root" && find . -type f -exec file {} + | grep ELF | grep -v ', stripped')
  expect "the programs and libraries are stripped" test -z "$unstripped"
  [[ -z $unstripped ]] || echo "$unstripped"
}

# depends_on <depends> <package> [<version>]: the Depends field names the package (exactly at the
# version, when given).
depends_on() {
  local entry
  IFS=, read -ra entries <<<"$1"
  for entry in "${entries[@]}"; do
    entry=${entry# }
    if [[ -n ${3:-} ]]; then
      [[ $entry == "$2 (= $3)" ]] && return 0
    else
      [[ $entry == "$2" || $entry == "$2 ("* || $entry == "$2:"* ]] && return 0
    fi
  done
  printf 'expected %s in Depends: %s\n' "$2${3:+ (= $3)}" "$1"
  return 1
}

# debian_package_of <soname>: the Debian package that holds the library the dynamic linker would
# take for the soname.
debian_package_of() {
  local path
  path=$(ldconfig -p | awk -v name="$1" '$1 == name { print $NF; exit }')
  [[ -n $path ]] || return 1
  dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1 ||
    dpkg -S "$(realpath "$path")" 2>/dev/null | head -n 1 | cut -d: -f1
}

# libraries_depended <package>: every library that an ELF file of the package needs is in the
# package, in a package of the project it depends on exactly, or in a Debian package it depends on.
libraries_depended() {
  local package=$1 depends file soname owner name ok=0
  depends=$(field "$package" Depends)
  while read -r file; do
    [[ ! -L $scratch/each/$package/$file &&
      $(head -c 4 "$scratch/each/$package/$file") == $'\x7fELF' ]] || continue
    for soname in $(dynamic_entry "$scratch/each/$package/$file" NEEDED); do
      owner=""
      for name in $MORIX_PACKAGES; do
        [[ -n $(find "$scratch/each/$name" -name "$soname") ]] && owner=$name
      done
      if [[ $owner == "$package" ]]; then
        continue
      elif [[ -n $owner ]]; then
        depends_on "$depends" "$owner" "$MORIX_DEB_VERSION" || {
          echo "  ($file needs $soname)"
          ok=1
        }
      elif owner=$(debian_package_of "$soname") && [[ -n $owner ]]; then
        depends_on "$depends" "$owner" || {
          echo "  ($file needs $soname)"
          ok=1
        }
      else
        echo "no package holds $soname, which $file needs"
        ok=1
      fi
    done
  done < <(files_of "$package")
  return "$ok"
}

step_metadata() {
  local name arch description
  arch=$(dpkg --print-architecture)
  local -A section=([$db_package]=libs [$wh_package]=libs [$dev_package]=libdevel
    [$programs_package]=utils)
  for name in $MORIX_PACKAGES; do
    expect "$name is named so" test "$(field "$name" Package)" = "$name"
    expect "$name is of version $MORIX_DEB_VERSION" test "$(field "$name" Version)" = "$MORIX_DEB_VERSION"
    expect "$name is for $arch" test "$(field "$name" Architecture)" = "$arch"
    expect "$name is in the section ${section[$name]}" test "$(field "$name" Section)" = "${section[$name]}"
    expect "$name names its maintainer with an address" \
      matches "$(field "$name" Maintainer)" '^[^<]+ <[^ @]+@[^ @]+>$'
    description=$(field "$name" Description)
    expect "$name has a summary and a description" matches "$description" $'^[^\n]+\n [^\n]+\n'
    expect "$name depends on every library its files need" libraries_depended "$name"
  done
  # The project's packages share the private platform library, so they depend on one another
  # exactly.
  expect "$wh_package depends on $db_package" \
    depends_on "$(field "$wh_package" Depends)" "$db_package" "$MORIX_DEB_VERSION"
  for name in $dev_package $programs_package; do
    expect "$name depends on $db_package" \
      depends_on "$(field "$name" Depends)" "$db_package" "$MORIX_DEB_VERSION"
    expect "$name depends on $wh_package" \
      depends_on "$(field "$name" Depends)" "$wh_package" "$MORIX_DEB_VERSION"
  done

  # The libraries tell dpkg-shlibdeps of programs built on them what to depend on, and have the
  # dynamic linker's cache brought up to date.
  local control=$scratch/control
  for name in $db_package $wh_package; do
    rm -rf "$control" && dpkg-deb -e "$(deb_of "$name")" "$control"
    local library=${name%"$MORIX_VERSION_MAJOR"}
    expect "$name's shlibs names $library.so.$MORIX_VERSION_MAJOR" \
      grep -qx "$library $MORIX_VERSION_MAJOR $name (>= $MORIX_DEB_VERSION)" "$control/shlibs"
    expect "$name activates the ldconfig trigger" grep -qx "activate-noawait ldconfig" "$control/triggers"
  done
}

step_docs() {
  local name doc license copyright_line
  license=$MORIX_SOURCE_DIR/LICENSE
  copyright_line=$(grep -m 1 '^Copyright (c) ' "$license")
  expect "LICENSE is the MIT license" grep -qx "MIT License" "$license"
  for name in $MORIX_PACKAGES; do
    doc=$scratch/each/$name/usr/share/doc/$name
    expect "$name's copyright has the line of LICENSE: $copyright_line" \
      grep -qxF " $copyright_line" "$doc/copyright"
    expect "$name's copyright gives LICENSE as the license of every file" \
      diff "$license" <(sed -n '/^License: Expat$/,$ { /^License:/d; s/^ //; s/^\.$//; p }' \
        "$doc/copyright")
    expect "... in the machine-readable format" grep -qx "Files: \*" "$doc/copyright"
    expect "$name's Debian changelog is of this version" \
      matches "$(gzip -dc "$doc/changelog.Debian.gz" | head -n 1)" \
      "^morix \\($MORIX_DEB_VERSION\\) [a-z]+; urgency="
    expect "$name has the NEWS" cmp "$MORIX_SOURCE_DIR/NEWS" <(gzip -dc "$doc/NEWS.gz")
  done
  expect "the NEWS tell of this release first" \
    matches "$(grep -m 1 '^\* ' "$MORIX_SOURCE_DIR/NEWS")" "^\\* Morix $MORIX_VERSION "
}

# The packages unpacked together work as dpkg would install them.
step_tree() {
  local output status
  output=$(env -u LD_LIBRARY_PATH "$bin/morix" --version 2>&1)
  expect "the packaged morix --version says $MORIX_VERSION" contains "$output" "morix $MORIX_VERSION"
  expect "... and maps no X or terminal library" loads_none_of "$bin/morix"
  output=$(env -u LD_LIBRARY_PATH "$bin/morixfv" --version 2>&1)
  expect "the packaged morixfv runs" contains "$output" "morixfv $MORIX_VERSION"

  export PKG_CONFIG_PATH=$lib/pkgconfig
  if command -v pkg-config >/dev/null; then
    expect "pkg-config finds the packaged morixwh $MORIX_VERSION" \
      test "$(pkg-config --modversion morixwh)" = "$MORIX_VERSION"
  fi
  # The example of the development package, built as its comment says against the packages.
  local example=$root/usr/share/doc/$dev_package/examples
  # shellcheck disable=SC2086
  if ! quietly "$work/configure.log" "$CMAKE_COMMAND" -S "$example" -B "$work/build" \
    -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_C_COMPILER="$CC" \
    -DCMAKE_C_FLAGS="-Wall -Wextra -Wpedantic -Werror $MORIX_SANITIZE_FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$MORIX_SANITIZE_FLAGS" ||
    ! quietly "$work/build.log" "$CMAKE_COMMAND" --build "$work/build"; then
    fail "the packaged example builds with find_package(Morix $MORIX_VERSION_MAJOR.x)"
    return
  fi
  pass "the packaged example builds with find_package(Morix)"
  check_example "$work/build/list_macros" "packaged"
}

step_lintian() {
  command -v lintian >/dev/null || skip "lintian is not installed (scripts/install-packages lintian)"
  local output status
  # lintian warns when it runs as root, as the tests do in CI.
  output=$(lintian --no-cfg --fail-on error --display-level '>=warning' "$debs"/*.deb 2>&1)
  status=$?
  grep -v '^running with root privileges' <<<"$output"
  expect "lintian reports no error on the packages" test "$status" -eq 0
}

# --- Main -----------------------------------------------------------------------------------------

step=${1:?usage: packages.sh STEP}
case $step in
  build | remove) ;;
  contents | metadata | docs | tree | lintian)
    needs_package_tools
    [[ -d $debs ]] || {
      echo "no packages in $debs: the test package_build makes them"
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
