# The Debian packages, made from a build tree with `cpack -G DEB` (into <build>/packages/): one per
# component of the installation (cmake/install_dirs.cmake), as a distribution splits a library:
#
#   libmorixdb1   the data base library, with the private platform library in its own folder
#   libmorixwh1   the hooks engine
#   libmorix-dev  the headers, the .so links, the pkg-config files, the CMake package, the example
#   morix         the programs, their man pages, the viewer's help file, the platform's terminal
#                 and X11 parts, and whatever else is installed under share/ without a component
#                 (completions, desktop files, icons)
#
# Each package has the copyright (the MIT license of LICENSE), the Debian changelog and NEWS in its
# share/doc folder; those are installed only for the packages (cmake --install --component), never
# by a plain cmake --install. A distribution configures with -DCMAKE_INSTALL_PREFIX=/usr, which
# puts the libraries in the multiarch folder (lib/x86_64-linux-gnu); the packages install to /usr
# whatever the build's prefix.
set(MORIX_PACKAGES ${MORIX_COMPONENT_DB} ${MORIX_COMPONENT_WH} ${MORIX_COMPONENT_DEV}
                   ${MORIX_COMPONENT_PROGRAMS})
set(MORIX_DEB_RELEASE 1 CACHE STRING "The Debian revision of the packages (1.2.0-<revision>)")
set(MORIX_DEB_MAINTAINER "The Morix developers <maintainers@users.noreply.c-seed-674d382c.example>"
    CACHE STRING "The Maintainer of the Debian packages: name <address>")
set(MORIX_DEB_VERSION ${PROJECT_VERSION}-${MORIX_DEB_RELEASE})
# The date of the changelog's entry: the release's, or SOURCE_DATE_EPOCH's for a rebuild that
# must be reproducible.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP MORIX_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
else()
  set(MORIX_DEB_DATE "Mon, 04 Jan 2027 12:00:00 +0000")
endif()

# --- The files of every package's share/doc folder ------------------------------------------------

set(deb_dir ${CMAKE_BINARY_DIR}/package/deb)
set(deb_source ${CMAKE_SOURCE_DIR}/packaging/deb)

# The copyright: LICENSE as the Expat license (Debian's name for the MIT license) of every file,
# with its copyright line.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE license_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright_line "${license_text}")
if(NOT copyright_line)
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEARS HOLDERS\"")
endif()
set(MORIX_COPYRIGHT_HOLDERS ${CMAKE_MATCH_1})
string(STRIP "${license_text}" license_text)
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REGEX REPLACE "\n" "\n " MORIX_LICENSE_PARAGRAPH " ${license_text}")
configure_file(${deb_source}/copyright.in ${deb_dir}/copyright @ONLY)
configure_file(${deb_source}/changelog.in ${deb_dir}/changelog.Debian @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)

# Compressed as Debian wants them: the most, and without the file's name and time.
set(deb_compressed "")
foreach(pair "${deb_dir}/changelog.Debian:changelog.Debian.gz" "${CMAKE_SOURCE_DIR}/NEWS:NEWS.gz")
  string(REGEX REPLACE ":[^:]*$" "" from ${pair})
  string(REGEX REPLACE "^.*:" "${deb_dir}/" to ${pair})
  add_custom_command(OUTPUT ${to} COMMAND ${MORIX_GZIP} -9nc ${from} > ${to} DEPENDS ${from}
                     VERBATIM)
  list(APPEND deb_compressed ${to})
endforeach()
add_custom_target(morix_deb_docs ALL DEPENDS ${deb_compressed})

foreach(package ${MORIX_PACKAGES})
  install(FILES ${deb_dir}/copyright ${deb_compressed}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${package} EXCLUDE_FROM_ALL)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/docs/example/list_macros.c
              ${CMAKE_SOURCE_DIR}/docs/example/CMakeLists.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${MORIX_COMPONENT_DEV}/examples
        COMPONENT ${MORIX_COMPONENT_DEV} EXCLUDE_FROM_ALL)

# --- CPack ----------------------------------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morix)
set(CPACK_PACKAGE_VENDOR "The Morix developers")
set(CPACK_PACKAGE_CONTACT ${MORIX_DEB_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${MORIX_PACKAGES})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MORIX_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The dependencies on Debian's libraries come from what the files link (dpkg-shlibdeps); those on
# the project's own packages are exact, since they share the private platform library. The build's
# lib/ is where dpkg-shlibdeps finds the project's libraries that another package holds.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(exactly "(= ${MORIX_DEB_VERSION})")

string(TOUPPER ${MORIX_COMPONENT_DB} db)
string(TOUPPER ${MORIX_COMPONENT_WH} wh)
string(TOUPPER ${MORIX_COMPONENT_DEV} dev)
string(TOUPPER ${MORIX_COMPONENT_PROGRAMS} programs)
foreach(component ${db} ${wh} ${dev} ${programs})
  string(TOLOWER ${component} name)
  set(CPACK_DEBIAN_${component}_PACKAGE_NAME ${name})
endforeach()

set(CPACK_DEBIAN_${db}_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_${db}_PACKAGE_CONTROL_EXTRA ${deb_source}/triggers)
set(CPACK_DEBIAN_${db}_DESCRIPTION "Morix macro data base library
Morix records what you type and click as macros in macro files and plays
them back. This is its data base library, MORIXDB: macro files, their
entries, names and event streams, keys and hotkeys, and the numbered error
reports, in one instance that all programs of a user share.
.
The package also holds the private platform library that the Morix libraries
and programs run on.")

set(CPACK_DEBIAN_${wh}_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_${wh}_PACKAGE_DEPENDS "${MORIX_COMPONENT_DB} ${exactly}")
set(CPACK_DEBIAN_${wh}_PACKAGE_CONTROL_EXTRA ${deb_source}/triggers)
set(CPACK_DEBIAN_${wh}_DESCRIPTION "Morix hooks engine library
Morix records what you type and click as macros in macro files and plays
them back. This is its hooks engine, MORIXWH: it records input into a macro,
plays macros back with scaled timing, branches, loops and clipboard tests,
and intercepts hotkeys and macro keys.")

set(CPACK_DEBIAN_${dev}_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_${dev}_PACKAGE_DEPENDS
    "${MORIX_COMPONENT_DB} ${exactly}, ${MORIX_COMPONENT_WH} ${exactly}")
set(CPACK_DEBIAN_${dev}_DESCRIPTION "Morix macro libraries: development files
Morix records what you type and click as macros in macro files and plays
them back. This package holds what a C or C++ program that uses its
libraries, MORIXDB and MORIXWH, is built with: the C headers, the pkg-config
files morixdb and morixwh, the CMake package (find_package(Morix)) and an
example program that lists a macro file.")

set(CPACK_DEBIAN_${programs}_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_${programs}_PACKAGE_DEPENDS
    "${MORIX_COMPONENT_DB} ${exactly}, ${MORIX_COMPONENT_WH} ${exactly}")
set(CPACK_DEBIAN_${programs}_DESCRIPTION "keyboard-and-mouse macro recorder
Morix records what you type and click, stores it as a macro under a macro
key, a name and an application in a macro file, and plays it back later
with scaled timing, branches, loops and clipboard tests.
.
This package holds the programs: morix, which makes, lists, imports and
exports macro files and records and plays macros on an X11 display or the
headless desktop, and morixfv, a terminal viewer of macro files.")

include(CPack)
