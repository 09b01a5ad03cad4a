# Run by CPack after it has installed the build into its staging folder and
# before it makes the Debian package of it (CPACK_PRE_BUILD_SCRIPTS, set in
# packaging.cmake). Adds what a Debian package carries and a plain install
# does not, and finishes the programs as Debian's own tools would:
#
#   share/doc/<package>/copyright     the licence in the machine-readable
#                                     form of Debian, made from LICENSE
#   share/doc/<package>/changelog.gz  a Debian change log with one entry per
#                                     release of CHANGELOG.md, gzip -9n
#   every program in the package      stripped of its .comment and .note
#                                     sections (the compiler's name and
#                                     version), which strip alone leaves
#   every file and folder             dated SOURCE_DATE_EPOCH when it is set
#                                     (scripts/dist sets it to the commit's
#                                     time), so that the package is the same
#                                     bytes whenever and wherever it is made
#
# A snapshot (a package version other than the project's, e.g.
# 1.3.0+snapshot.20261225.0123456789) gets a change log entry of its own on
# top, saying that it is no release.
#
# Nothing here is specific to one program: whatever the install rules put
# into the package is met.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
set(source "${CPACK_VARKON_SOURCE_DIR}")
file(MAKE_DIRECTORY "${doc}")

# copyright: the holder and the years from LICENSE's copyright line, the
# permission notice (from "Permission" on) as the licence's text, each empty
# line written " .".
file(STRINGS "${source}/LICENSE" license_lines ENCODING UTF-8)
set(holder "")
set(notice "")
set(in_notice FALSE)
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$" AND holder STREQUAL "")
    set(holder "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Permission ")
    set(in_notice TRUE)
  endif()
  if(in_notice)
    if(line STREQUAL "")
      string(APPEND notice " .\n")
    else()
      string(APPEND notice " ${line}\n")
    endif()
  endif()
endforeach()
if(holder STREQUAL "" OR notice STREQUAL "")
  message(FATAL_ERROR "${source}/LICENSE has no copyright line or no permission notice")
endif()
file(WRITE "${doc}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
  "Upstream-Contact: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  "${notice}")

# changelog.gz: one entry for each "## X.Y.Z — YYYY-MM-DD" of CHANGELOG.md,
# newest first as there, which points to that file for the changes.
file(STRINGS "${source}/CHANGELOG.md" headings ENCODING UTF-8 REGEX "^## [0-9]")
set(changelog "")
foreach(heading IN LISTS headings)
  if(NOT heading MATCHES "^## ([0-9][^ ]*) .* ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
    message(FATAL_ERROR "CHANGELOG.md: a heading not of the form '## X.Y.Z — YYYY-MM-DD': ${heading}")
  endif()
  set(version "${CMAKE_MATCH_1}")
  execute_process(
    COMMAND date -u -R -d "${CMAKE_MATCH_2} 00:00:00"
    OUTPUT_VARIABLE date
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "date cannot read ${CMAKE_MATCH_2}")
  endif()
  string(APPEND changelog
    "${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium\n"
    "\n"
    "  * Release ${version}; its changes are in\n"
    "    ${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_PACKAGE_NAME}/CHANGELOG.md.\n"
    "\n"
    " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n"
    "\n")
endforeach()
if(NOT CPACK_PACKAGE_VERSION STREQUAL CPACK_VARKON_RELEASE_VERSION)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(when "@$ENV{SOURCE_DATE_EPOCH}")
  else()
    set(when "now")
  endif()
  execute_process(
    COMMAND date -u -R -d "${when}"
    OUTPUT_VARIABLE date
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "date cannot read ${when}")
  endif()
  string(PREPEND changelog
    "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n"
    "\n"
    "  * Snapshot of the work after release ${CPACK_VARKON_RELEASE_VERSION}, not a\n"
    "    release itself.\n"
    "\n"
    " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n"
    "\n")
endif()
string(FIND "${changelog}" "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION})" first)
if(NOT first EQUAL 0)
  message(FATAL_ERROR "CHANGELOG.md does not begin with the entry of ${CPACK_PACKAGE_VERSION}")
endif()
string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}")
file(WRITE "${CPACK_TOPLEVEL_DIRECTORY}/changelog" "${changelog}")
execute_process(
  COMMAND "${CPACK_VARKON_GZIP}" -9 -n -c "${CPACK_TOPLEVEL_DIRECTORY}/changelog"
  OUTPUT_FILE "${doc}/changelog.gz"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of the Debian change log failed: ${status}")
endif()
file(CHMOD "${doc}/copyright" "${doc}/changelog.gz"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The programs: every ELF file in the package.
file(GLOB_RECURSE files LIST_DIRECTORIES FALSE "${root}/*")
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(
      COMMAND "${CPACK_VARKON_STRIP}" --remove-section=.comment --remove-section=.note "${file}"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${CPACK_VARKON_STRIP} could not strip ${file}")
    endif()
  endif()
endforeach()

# The same time on every file and folder, whenever the package is made.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the files of the package could not be dated: ${status}")
  endif()
endif()
